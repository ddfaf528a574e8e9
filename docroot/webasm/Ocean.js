/*
 * Loader of the ocean demonstration: downloads the WebAssembly module and its data file,
 * starts the module and shows one picture per animation frame in the page's canvas.
 *
 * The page provides (at load time or a little later) the elements
 *   #spinner   shown while loading, hidden once the ocean runs or loading failed;
 *   #status    "Downloading...", "Preparing...", "Running", or what went wrong;
 *   #progress  a <progress> bar, shown while the files download;
 *   #canvas    a 2D canvas the frames are drawn into (only while it is on the screen).
 * Missing elements are not an error: whatever is present shows the current state, and the
 * elements may be replaced at any time (the loader finds them again by id).
 *
 * The module (built from src/site/ocean/ocean.c) imports nothing and exports
 *   input_buffer(n) -> pointer for n bytes of data, or 0 if that is too much;
 *   init(pointer, n) -> 0, or a negative code for a data file it cannot use;
 *   frame(seconds) -> pointer to frame_width() x frame_height() RGBA pixels.
 *
 * Loading this script again in the same page does not start a second animation. The loader's
 * state is window.orvantaOcean: { status, loading, loaded, total } (bytes downloaded and
 * expected; total is 0 while unknown).
 */
(function () {
  'use strict';

  var DATA_URL = '/EmscriptenSample.data';
  var MODULE_URL = '/EmscriptenSample.wasm';
  var INIT_ERRORS = {
    '-1': 'the data file has the wrong size',
    '-2': 'the data file is not an ocean data file',
    '-3': 'the data file lists too many or too few waves or colours',
    '-4': 'the data file holds values the ocean cannot use'
  };

  if (window.orvantaOcean) {
    return;
  }
  var state = { status: 'Downloading...', loading: true, loaded: 0, total: 0 };
  window.orvantaOcean = state;

  function byId(id) {
    return document.getElementById(id);
  }

  /* Shows the state in whichever of the elements are in the page now. */
  function show() {
    var status = byId('status');
    if (status) {
      status.textContent = state.status;
    }
    var spinner = byId('spinner');
    if (spinner) {
      spinner.hidden = !state.loading;
    }
    var progress = byId('progress');
    if (progress) {
      progress.hidden = !state.loading;
      if (state.total > 0) {
        progress.max = state.total;
        progress.value = Math.min(state.loaded, state.total);
      } else {
        progress.removeAttribute('value'); /* unknown size: an indeterminate bar */
      }
    }
  }

  function setStatus(text, loading) {
    state.status = text;
    state.loading = loading;
    show();
  }

  /* The fragment may arrive after this script; show the state as soon as it does. */
  var observer = null;
  if (window.MutationObserver && !byId('canvas')) {
    observer = new MutationObserver(function () {
      if (byId('canvas')) {
        observer.disconnect();
        show();
      }
    });
    observer.observe(document.documentElement, { childList: true, subtree: true });
  }

  function fail(reason) {
    setStatus('The ocean could not start: ' + reason + '.', false);
  }

  function fetchOk(url) {
    return fetch(url, { credentials: 'same-origin' }).then(function (response) {
      if (!response.ok) {
        throw new Error(url + ' answered ' + response.status + ' ' + response.statusText);
      }
      return response;
    });
  }

  /* A response whose body counts its bytes into the progress bar as it is read. */
  function counting(response, onEnd) {
    if (!response.body || !window.ReadableStream) {
      return response;
    }
    var reader = response.body.getReader();
    var stream = new ReadableStream({
      pull: function (controller) {
        return reader.read().then(function (chunk) {
          if (chunk.done) {
            controller.close();
            onEnd();
            return;
          }
          state.loaded += chunk.value.byteLength;
          show();
          controller.enqueue(chunk.value);
        });
      },
      cancel: function (reason) {
        return reader.cancel(reason);
      }
    });
    var type = response.headers.get('Content-Type');
    return new Response(stream, { headers: type ? { 'Content-Type': type } : {} });
  }

  /* Streaming compilation needs the server to say application/wasm; otherwise compile the
     bytes once they are all here. */
  function instantiate(response) {
    if (!WebAssembly.instantiateStreaming) {
      return response.arrayBuffer().then(function (bytes) {
        return WebAssembly.instantiate(bytes, {});
      });
    }
    var spare = response.clone();
    return WebAssembly.instantiateStreaming(response, {}).catch(function () {
      return spare.arrayBuffer().then(function (bytes) {
        return WebAssembly.instantiate(bytes, {});
      });
    });
  }

  function load() {
    return Promise.all([fetchOk(DATA_URL), fetchOk(MODULE_URL)]).then(function (responses) {
      var sizes = responses.map(function (r) {
        return Number(r.headers.get('Content-Length')) || 0;
      });
      state.total = sizes[0] > 0 && sizes[1] > 0 ? sizes[0] + sizes[1] : 0;
      var pending = 2;
      function downloaded() {
        if (--pending === 0) {
          setStatus('Preparing...', true);
        }
      }
      return Promise.all([
        counting(responses[0], downloaded).arrayBuffer(),
        instantiate(counting(responses[1], downloaded))
      ]);
    });
  }

  function initialise(data, exports) {
    var bytes = new Uint8Array(data);
    var pointer = exports.input_buffer(bytes.length);
    if (!pointer) {
      throw new Error('the data file is too large');
    }
    new Uint8Array(exports.memory.buffer, pointer, bytes.length).set(bytes);
    var result = exports.init(pointer, bytes.length);
    if (result !== 0) {
      throw new Error(INIT_ERRORS[String(result)] || 'the data file was refused (' + result + ')');
    }
  }

  function animate(exports) {
    var width = exports.frame_width();
    var height = exports.frame_height();
    var canvas = null;
    var context = null;
    var image = null;
    var start = null;
    /* A frame costs a few milliseconds of a fast desktop's time and far more of a phone's:
       compute frames only while some of the canvas is on the screen. */
    var onScreen = !window.IntersectionObserver;
    var watcher = window.IntersectionObserver ? new IntersectionObserver(function (entries) {
      onScreen = entries[entries.length - 1].isIntersecting;
    }) : null;

    function tick(now) {
      var current = byId('canvas');
      if (current !== canvas) {
        if (watcher) {
          watcher.disconnect();
          onScreen = false;
          if (current) {
            watcher.observe(current);
          }
        }
        canvas = current;
        context = canvas && canvas.getContext ? canvas.getContext('2d') : null;
        show();
      }
      /* Nothing to draw into, the page showing it is hidden, or it is scrolled out of sight:
         wait without computing. */
      if (!context || !onScreen || canvas.getClientRects().length === 0) {
        requestAnimationFrame(tick);
        return;
      }
      if (start === null) {
        start = now;
      }
      try {
        var pointer = exports.frame((now - start) / 1000);
        if (!image || image.data.buffer !== exports.memory.buffer || image.data.byteOffset !== pointer) {
          image = new ImageData(
            new Uint8ClampedArray(exports.memory.buffer, pointer, width * height * 4), width, height);
        }
        context.putImageData(image, 0, 0);
      } catch (error) {
        fail(error.message);
        return;
      }
      requestAnimationFrame(tick);
    }
    requestAnimationFrame(tick);
  }

  show();
  if (typeof WebAssembly !== 'object' || !window.fetch) {
    fail('this browser does not run WebAssembly');
    return;
  }
  load()
    .then(function (results) {
      var exports = results[1].instance.exports;
      initialise(results[0], exports);
      setStatus('Running', false);
      animate(exports);
    })
    .catch(function (error) {
      fail(error && error.message ? error.message : String(error));
    });
})();
