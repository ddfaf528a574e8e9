/*
 * The browser side of the toolkit. One copy serves every session shown in the page (the
 * site's own page and the widget sets it loads). For each session it:
 *   - applies the numbered updates from the server in order (DOM operations, then scripts,
 *     then title, language, history, push and monitor changes), loading required scripts first;
 *   - reports DOM events of elements with server-side connections, one at a time, with the
 *     changed values of form fields; only for elements the session rendered itself: their id
 *     (or, for a widget with an id of its own, their data-wt-o) starts with the session's
 *     random id prefix and they lie inside its roots, so markup of others in the page that
 *     copies ids or runtime attributes is ignored;
 *   - turns clicks on internal-path links and back/forward into path events;
 *   - confirms the session when the page has loaded, keeps it alive, ends it when the page
 *     goes away, and keeps a WebSocket for server push while asked to.
 */
(function () {
  'use strict';

  if (window.Wt && window.Wt.boot)
    return;

  var apps = [];
  var handlers = {};   // element id -> event name -> [function(o, e)]
  var timers = {};
  var sounds = {};
  var scripts = {};    // url -> {done: bool, callbacks: []}
  var current = null;  // the session whose update is being applied
  var listening = false;

  function report(what, error) {
    var detail = error && error.stack ? error.stack : String(error);
    console.error('Wt: ' + what + ': ' + detail);
  }

  // Loads a script once per URL; `callback` runs when it has loaded (at once if it already has).
  function loadScript(url, callback) {
    return new Promise(function (resolve) {
      var entry = scripts[url];
      function finish() {
        if (callback) {
          try { callback(); } catch (e) { report('callback of ' + url, e); }
        }
        resolve();
      }
      if (entry && entry.done)
        return finish();
      if (entry)
        return entry.callbacks.push(finish);
      entry = scripts[url] = { done: false, callbacks: [finish] };
      var element = document.createElement('script');
      element.src = url;
      element.async = false;
      function settle() {
        entry.done = true;
        var pending = entry.callbacks;
        entry.callbacks = [];
        pending.forEach(function (f) { f(); });
      }
      element.onload = settle;
      element.onerror = function () {
        console.error('Wt: could not load script ' + url);
        settle();
      };
      document.head.appendChild(element);
    });
  }

  // The nonce that lets inline scripts run under the page's Content-Security-Policy: the one of
  // the element that loaded this runtime, or of the page's boot call.
  var pageNonce = (document.currentScript && document.currentScript.nonce) || '';

  // Runs an update script as an inline script element carrying the nonce, so that a policy
  // without 'unsafe-eval' allows it. Its own function scope keeps its variables local; an
  // error it throws (or a syntax error) is reported, and the next script still runs.
  function runScript(code) {
    var element = document.createElement('script');
    element.nonce = (current && current.nonce) || pageNonce;
    element.textContent = '(function(){' + code + '\n})();';
    var failure = null;
    function failed(event) {
      failure = event.error || event.message;
      event.preventDefault();
    }
    window.addEventListener('error', failed);
    try {
      document.head.appendChild(element);
    } finally {
      window.removeEventListener('error', failed);
      if (element.parentNode)
        element.parentNode.removeChild(element);
    }
    if (failure !== null)
      report('script failed (' + code.slice(0, 80) + ')', failure);
  }

  function byId(id) { return document.getElementById(id); }

  function App(config) {
    this.id = config.app;
    this.session = config.session;
    this.ids = config.ids;
    this.eventUrl = config.event;
    this.wsUrl = config.ws;
    this.base = config.base;
    this.page = !config.bind;
    this.maxEvent = config.maxEvent || 131072;
    this.keepAlive = (config.keepAlive || 200) * 1000;
    this.roots = (config.roots || []).slice();
    this.roots.push(config.dialogs);
    this.dialogs = config.dialogs;
    this.jsClass = config.jsClass;
    this.applied = 0;
    this.acked = 0;      // the last update number the server was told of
    this.ackTimer = null;
    this.buffer = {};
    this.queue = [];
    this.sending = false;
    this.values = {};
    this.chain = Promise.resolve();
    this.pushWanted = false;
    this.socket = null;
    this.retry = 1000;
    this.connected = 1;
    this.lastSent = Date.now();
    this.ended = false;
    this.nonce = config.nonce || '';
  }

  App.prototype.owns = function (id) {
    return this.roots.indexOf(id) >= 0;
  };

  App.prototype.contains = function (element) {
    return this.roots.some(function (id) {
      var root = byId(id);
      return !!root && root.contains(element);
    });
  };

  App.prototype.send = function (event) {
    if (this.ended)
      return;
    event.session = this.session;
    event.values = this.changedValues();
    this.queue.push(event);
    this.pump();
  };

  App.prototype.changedValues = function () {
    var result = {};
    var self = this;
    this.roots.forEach(function (rootId) {
      var root = byId(rootId);
      if (!root)
        return;
      var fields = Array.prototype.slice.call(root.querySelectorAll('[data-wt-f]'));
      if (root.hasAttribute('data-wt-f'))
        fields.push(root);
      fields.forEach(function (field) {
        var id = field.getAttribute('data-wt-f');
        // The widget's element is the field or holds it (a check box in its label).
        var widget = field;
        while (widget && widget.id !== id)
          widget = widget.parentElement;
        if (!widget || ownerOf(widget) !== self)
          return;
        var value = field.type === 'checkbox' ? field.checked : field.value;
        if (self.values[id] !== value) {
          self.values[id] = value;
          result[id] = value;
        }
      });
    });
    return result;
  };

  App.prototype.pump = function () {
    if (this.sending || this.queue.length === 0 || this.ended)
      return;
    var self = this;
    var event = this.queue[0];
    event.ack = this.acked = this.applied;
    var body = JSON.stringify(event);
    if (body.length > this.maxEvent) {
      this.queue.shift();
      console.error('Wt: event of ' + body.length + ' bytes not sent (the limit is ' + this.maxEvent + ')');
      return this.pump();
    }
    this.sending = true;
    this.lastSent = Date.now();
    // text/plain keeps a cross-origin post of a widget set a simple request.
    fetch(this.eventUrl, {
      method: 'POST',
      body: body,
      headers: { 'Content-Type': 'text/plain;charset=UTF-8' },
      credentials: this.page ? 'same-origin' : 'omit'
    }).then(function (response) {
      return response.json().then(function (answer) {
        return { status: response.status, answer: answer };
      });
    }).then(function (result) {
      self.queue.shift();
      self.retry = 1000;
      self.setConnected(1);
      var answer = result.answer;
      if (answer.reload)
        return self.reload();
      if (result.status !== 200)
        console.error('Wt: ' + (answer.error || ('the server answered ' + result.status)));
      (answer.updates || []).forEach(function (update) { self.receive(update); });
    }).catch(function (error) {
      // The event stays first in the queue and goes again once the server answers.
      self.setConnected(0);
      console.warn('Wt: the server did not answer (' + error + '); retrying');
      setTimeout(function () { self.sending = false; self.pump(); }, self.retry);
      self.retry = Math.min(self.retry * 2, 30000);
      self.sending = 'retrying';
    }).then(function () {
      if (self.sending === true) {
        self.sending = false;
        self.pump();
      }
    });
  };

  // The page is going away: the server ends the session at once instead of keeping it until
  // it times out (a closed tab leaves the chat's user list within seconds).
  App.prototype.leave = function () {
    if (this.left)
      return;
    this.left = true;
    this.ended = true;
    this.closeSocket();
    if (navigator.sendBeacon)
      navigator.sendBeacon(this.eventUrl, JSON.stringify({ session: this.session, type: 'leave' }));
  };

  App.prototype.reload = function () {
    this.ended = true;
    window.location.reload();
  };

  App.prototype.receive = function (update) {
    if (update.reload)
      return this.reload();
    if (update.n <= this.applied || this.buffer[update.n])
      return;
    this.buffer[update.n] = update;
    var next;
    while ((next = this.buffer[this.applied + 1])) {
      delete this.buffer[this.applied + 1];
      this.applied += 1;
      this.apply(next);
    }
  };

  App.prototype.apply = function (update) {
    var self = this;
    this.chain = this.chain.then(function () {
      return self.loadHead(update);
    }).then(function () {
      current = self;
      try {
        self.applyOps(update.ops || []);
        (update.js || []).forEach(runScript);
        self.applyState(update);
      } finally {
        current = null;
      }
    }).catch(function (error) {
      report('update ' + update.n + ' failed', error);
    });
    return this.chain;
  };

  App.prototype.loadHead = function (update) {
    (update.sheets || []).forEach(function (sheet) {
      var link = document.createElement('link');
      link.rel = 'stylesheet';
      link.href = sheet.url;
      if (sheet.media && sheet.media.indexOf('IE') < 0)
        link.media = sheet.media;
      if (!sheet.media || sheet.media.indexOf('IE') < 0)
        document.head.appendChild(link);
    });
    var chain = Promise.resolve();
    (update.scripts || []).forEach(function (script) {
      chain = chain.then(function () {
        if (script.symbol && window[script.symbol])
          return;
        return loadScript(script.url, null);
      });
    });
    return chain;
  };

  App.prototype.applyOps = function (ops) {
    var self = this;
    ops.forEach(function (op) {
      var element = byId(op.id);
      switch (op.op) {
      case 'replace':
        if (element)
          element.outerHTML = op.html;
        break;
      case 'content':
        if (element)
          element.innerHTML = op.html;
        break;
      case 'attrs':
        if (element) {
          Object.keys(op.set || {}).forEach(function (name) { element.setAttribute(name, op.set[name]); });
          (op.remove || []).forEach(function (name) { element.removeAttribute(name); });
        }
        break;
      case 'append':
        if (!element && op.id === self.dialogs) {
          element = document.createElement('div');
          element.id = op.id;
          document.body.appendChild(element);
        }
        if (element)
          element.insertAdjacentHTML('beforeend', op.html);
        break;
      case 'bind':
        self.bind(op.id, op.html);
        break;
      case 'remove':
        if (element)
          element.parentNode.removeChild(element);
        break;
      case 'show':
        if (element)
          element.style.display = '';
        break;
      case 'hide':
        if (element)
          element.style.display = 'none';
        break;
      default:
        console.error('Wt: unknown operation ' + op.op);
      }
    });
  };

  App.prototype.bind = function (id, html) {
    var host = byId(id);
    if (host) {
      host.outerHTML = html;
    } else {
      document.body.insertAdjacentHTML('beforeend', html);
    }
    if (!this.owns(id))
      this.roots.push(id);
  };

  App.prototype.applyState = function (update) {
    if (update.title !== undefined)
      document.title = update.title;
    if (update.lang !== undefined)
      document.documentElement.lang = update.lang;
    if (update.history && this.page) {
      var state = { wtPath: update.history.path };
      if (update.history.replace)
        history.replaceState(state, '', update.history.url);
      else
        history.pushState(state, '', update.history.url);
    }
    if (update.session)
      this.session = update.session;
    if (update.monitor !== undefined) {
      runScript(update.monitor);
      this.notifyMonitor();
    }
    if (update.push === true)
      this.openSocket();
    else if (update.push === false)
      this.closeSocket();
    if (update.notice)
      showNotice(update.notice);
    if (update.quit)
      this.ended = true;
  };

  // A short message from the server about the visitor's last action (it failed): one line at
  // the bottom of the window, gone after a while or when clicked. Styled through the element's
  // own properties, which a Content-Security-Policy allows.
  var noticeTimer = null;
  function showNotice(text) {
    var notice = document.getElementById('Wt-notice');
    if (!notice) {
      notice = document.createElement('div');
      notice.id = 'Wt-notice';
      notice.className = 'Wt-notice';
      notice.setAttribute('role', 'alert');
      Object.assign(notice.style, {
        position: 'fixed', left: '50%', bottom: '1.5em', transform: 'translateX(-50%)',
        maxWidth: '90%', padding: '0.6em 1em', background: '#a94442', color: '#fff',
        borderRadius: '4px', boxShadow: '0 2px 8px rgba(0,0,0,0.3)', zIndex: '2147483647',
        cursor: 'pointer'
      });
      notice.addEventListener('click', function () { notice.remove(); });
      document.body.appendChild(notice);
    }
    notice.textContent = text;
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(function () { notice.remove(); }, 8000);
  }

  App.prototype.setConnected = function (value) {
    if (this.connected === value)
      return;
    this.connected = value;
    this.notifyMonitor();
  };

  App.prototype.notifyMonitor = function () {
    var monitor = window.monitor;
    if (!monitor)
      return;
    monitor.status = monitor.status || {};
    monitor.status.connectionStatus = this.connected;
    if (typeof monitor.onChange === 'function') {
      try { monitor.onChange('connectionStatus', this.connected); } catch (e) { report('connection monitor', e); }
    }
  };

  App.prototype.socketUrl = function () {
    var url = new URL(this.wsUrl, window.location.href);
    url.protocol = url.protocol === 'https:' ? 'wss:' : 'ws:';
    return url.href;
  };

  App.prototype.openSocket = function () {
    this.pushWanted = true;
    if (this.socket || this.ended)
      return;
    var self = this;
    var socket = new WebSocket(this.socketUrl());
    this.socket = socket;
    socket.onopen = function () {
      self.retry = 1000;
      socket.send(JSON.stringify({ session: self.session, ack: self.acked = self.applied }));
      self.setConnected(1);
    };
    socket.onmessage = function (message) {
      var update;
      try {
        update = JSON.parse(message.data);
      } catch (e) {
        return report('bad push message', e);
      }
      self.receive(update);
      self.chain.then(function () { self.acknowledgeSoon(socket); });
    };
    socket.onclose = function () {
      if (self.socket === socket)
        self.socket = null;
      if (!self.pushWanted || self.ended)
        return;
      self.setConnected(0);
      setTimeout(function () { self.openSocket(); }, self.retry);
      self.retry = Math.min(self.retry * 2, 30000);
    };
  };

  // The server keeps each pushed update until it is acknowledged, to send it again over a new
  // socket. Acknowledging them in batches (at once when ACK_BATCH wait, else a while after the
  // first) keeps that store small while a busy room costs a fraction of a frame per push. The
  // while is drawn anew each time, so that the thousands of pages that got the same push do
  // not all answer at the same instant.
  var ACK_BATCH = 16, ACK_DELAY_MIN = 100, ACK_DELAY_SPREAD = 200;

  App.prototype.acknowledgeSoon = function (socket) {
    var self = this;
    if (this.applied - this.acked >= ACK_BATCH)
      return this.acknowledge(socket);
    if (!this.ackTimer)
      this.ackTimer = setTimeout(function () { self.acknowledge(socket); },
                                 ACK_DELAY_MIN + Math.random() * ACK_DELAY_SPREAD);
  };

  App.prototype.acknowledge = function (socket) {
    clearTimeout(this.ackTimer);
    this.ackTimer = null;
    if (socket.readyState === 1 && socket === this.socket && this.applied > this.acked)
      socket.send(JSON.stringify({ ack: this.acked = this.applied }));
  };

  App.prototype.closeSocket = function () {
    this.pushWanted = false;
    if (this.socket) {
      var socket = this.socket;
      this.socket = null;
      socket.close();
    }
  };

  // The session that rendered `element`, or null for markup that is not a session's own: the
  // element's key (its generated id) must carry a session's prefix, be the only one in the
  // page and lie inside that session's roots.
  function ownerOf(element) {
    var key = (element.getAttribute && element.getAttribute('data-wt-o')) || element.id;
    if (!key || !/^[A-Za-z0-9_:.-]+$/.test(key))
      return null;
    if (document.querySelectorAll('[id="' + key + '"],[data-wt-o="' + key + '"]').length !== 1)
      return null;
    for (var i = 0; i < apps.length; ++i)
      if (apps[i].ids && key.indexOf(apps[i].ids) === 0 && apps[i].contains(element))
        return apps[i];
    return null;
  }

  function appOf(element) {
    for (var e = element; e; e = e.parentNode) {
      if (e.id) {
        for (var i = 0; i < apps.length; ++i)
          if (apps[i].owns(e.id))
            return apps[i];
      }
    }
    return null;
  }

  function hasWord(element, attribute, word) {
    var value = element.getAttribute && element.getAttribute(attribute);
    return !!value && (' ' + value + ' ').indexOf(' ' + word + ' ') >= 0;
  }

  function details(event, element) {
    var d = {
      shift: !!event.shiftKey, ctrl: !!event.ctrlKey, alt: !!event.altKey, meta: !!event.metaKey
    };
    if (event.clientX !== undefined) {
      var box = element.getBoundingClientRect();
      d.button = event.button || 0;
      d.cx = Math.round(event.clientX); d.cy = Math.round(event.clientY);
      d.dx = Math.round(event.pageX); d.dy = Math.round(event.pageY);
      d.wx = Math.round(event.clientX - box.left); d.wy = Math.round(event.clientY - box.top);
    }
    if (event.keyCode !== undefined) {
      d.key = event.keyCode;
      if (event.key && event.key.length === 1)
        d.text = event.key;
    }
    return d;
  }

  // Runs the browser-side slots and reports the event for the nearest element that has any.
  function dispatch(name, event) {
    for (var element = event.target; element && element !== document; element = element.parentNode) {
      var own = element.id && handlers[element.id] && handlers[element.id][name];
      var server = hasWord(element, 'data-wt-s', name);
      if (!own && !server)
        continue;
      var app = ownerOf(element);
      if (!app)
        continue;
      if (hasWord(element, 'data-wt-p', name))
        event.preventDefault();
      if (own) {
        own.forEach(function (f) {
          try { f(element, event); } catch (e) { report('slot of ' + element.id + '.' + name, e); }
        });
      }
      if (server)
        app.send({ type: 'signal', target: element.id, name: name, e: details(event, element) });
      return;
    }
  }

  function internalPathClick(event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.ctrlKey ||
        event.shiftKey || event.altKey)
      return false;
    var anchor = event.target.closest && event.target.closest('a[data-wt-path]');
    if (!anchor || (anchor.target && anchor.target !== '_self'))
      return false;
    var app = ownerOf(anchor);
    if (!app || !app.page)
      return false;
    event.preventDefault();
    app.send({ type: 'path', path: anchor.getAttribute('data-wt-path') });
    return true;
  }

  var domEvents = {
    click: ['click'], dblclick: ['dblclick'], keyup: ['keyup'], keypress: ['keypress'],
    change: ['change'], input: ['input'], focusin: ['focus'], focusout: ['blur'],
    mouseover: ['mouseover'], mouseout: ['mouseout']
  };

  function listen() {
    if (listening)
      return;
    listening = true;
    Object.keys(domEvents).forEach(function (type) {
      document.addEventListener(type, function (event) {
        domEvents[type].forEach(function (name) { dispatch(name, event); });
        if (type === 'click') {
          var button = event.target.closest && event.target.closest('button[data-wt-href]');
          if (button && ownerOf(button))
            window.location.href = button.getAttribute('data-wt-href');
        }
      });
    });
    document.addEventListener('click', internalPathClick);
    document.addEventListener('keydown', function (event) {
      dispatch('keydown', event);
      if (event.keyCode === 13)
        dispatch('enter', event);
      else if (event.keyCode === 27)
        dispatch('escape', event);
    });
    window.addEventListener('popstate', function (event) {
      var app = apps.filter(function (a) { return a.page; })[0];
      if (!app)
        return;
      var path = event.state && event.state.wtPath;
      if (!path) {
        path = window.location.pathname;
        if (path.indexOf(app.base) === 0)
          path = '/' + path.substring(app.base.length);
      }
      app.send({ type: 'path', path: path, history: true });
    });
    window.addEventListener('pagehide', function () {
      apps.forEach(function (app) { app.leave(); });
    });
    // A page restored from the back-forward cache has left its sessions: it starts afresh.
    window.addEventListener('pageshow', function (event) {
      if (event.persisted && apps.some(function (app) { return app.left; }))
        window.location.reload();
    });
    window.addEventListener('error', function (event) {
      console.error('Wt: uncaught error: ' + event.message + ' (' + event.filename + ':' + event.lineno + ')');
    });
  }

  function appFor(object) {
    if (object && object.wtApp)
      return object.wtApp;
    var id = typeof object === 'string' ? object : object && object.id;
    for (var i = 0; i < apps.length; ++i)
      if (apps[i].id === id)
        return apps[i];
    var element = typeof object === 'string' ? byId(object) : object;
    return (element && element.nodeType && appOf(element)) || current || apps[0] || null;
  }

  function targetId(object, app) {
    if (object && object.wtApp)
      return object.wtApp.id;
    if (typeof object === 'string')
      return object;
    return (object && object.id) || app.id;
  }

  var Wt = {
    boot: function (config) {
      listen();
      var app = new App(config);
      if (app.page) {
        // The page's boot call is an inline script carrying the page's nonce.
        app.nonce = app.nonce || (document.currentScript && document.currentScript.nonce) || '';
        pageNonce = app.nonce || pageNonce;
      }
      apps.push(app);
      if (app.page)
        history.replaceState({ wtPath: config.path }, '', window.location.href);
      if (config.jsClass && config.jsClass !== 'Wt') {
        window[config.jsClass] = {
          wtApp: app,
          emit: function (object, name) {
            Wt.emit.apply(null, [object, name].concat(Array.prototype.slice.call(arguments, 2)));
          }
        };
      }
      var first = config.update || {};
      app.chain = app.chain.then(function () { return app.loadHead(first); }).then(function () {
        (config.bind || []).forEach(function (b) { app.bind(b.id, b.html); });
        current = app;
        try {
          (first.js || []).forEach(runScript);
          app.applyState(first);
        } finally {
          current = null;
        }
        // The server keeps a first page's session only briefly unless the page says it is open.
        if (!app.sending && app.queue.length === 0)
          app.send({ type: 'ping' });
      }).catch(function (error) { report('start of the session failed', error); });
      setInterval(function () {
        if (Date.now() - app.lastSent >= app.keepAlive)
          app.send({ type: 'ping' });
      }, Math.max(1000, app.keepAlive / 2));
    },

    emit: function (object, name) {
      var app = appFor(object);
      if (!app)
        return console.error('Wt: emit of "' + name + '" outside any session');
      var args = Array.prototype.slice.call(arguments, 2);
      app.send({ type: 'jsignal', target: targetId(object, app), name: name, args: args });
    },

    on: function (id, name, functions) {
      handlers[id] = handlers[id] || {};
      handlers[id][name] = functions;
    },

    focus: function (id) {
      var element = byId(id);
      if (element && element.focus)
        element.focus();
    },

    fadeIn: function (id, milliseconds, timing) {
      var element = byId(id);
      if (!element)
        return;
      element.style.opacity = '0';
      element.style.transition = 'opacity ' + milliseconds + 'ms ' + timing;
      requestAnimationFrame(function () {
        requestAnimationFrame(function () { element.style.opacity = '1'; });
      });
      setTimeout(function () { element.style.transition = ''; element.style.opacity = ''; }, milliseconds + 50);
    },

    timer: function (id, milliseconds) {
      var app = current || apps[apps.length - 1];
      clearTimeout(timers[id]);
      timers[id] = setTimeout(function () {
        delete timers[id];
        app.send({ type: 'signal', target: id, name: 'timeout' });
      }, milliseconds);
    },

    stopTimer: function (id) {
      clearTimeout(timers[id]);
      delete timers[id];
    },

    playSound: function (id, url) {
      var sound = sounds[id] = sounds[id] || new Audio(url);
      sound.currentTime = 0;
      var playing = sound.play();
      if (playing && playing.catch)
        playing.catch(function () { /* the browser may refuse sound without a user gesture */ });
    },

    stopSound: function (id) {
      if (sounds[id])
        sounds[id].pause();
    },

    loadScript: loadScript
  };

  window.Wt = Wt;
  window.loadScript = loadScript;
})();
