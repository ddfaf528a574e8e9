/*
 * WtGoogleMap: the browser side of WGoogleMap.
 *
 *   WtGoogleMap.show(id, config)       loads the vendor's API once per page, then makes the
 *                                      element with that id a map
 *   WtGoogleMap.apply(id, operations)  applies more operations to the map shown there (they
 *                                      wait while the API is still loading)
 *
 * config: { script: the API's address with its parameters (empty: no map, the notice), zoom, mapTypeControl ("none",
 *           "default", "menu" or "bar"), scrollWheelZoom, operations, unavailable: the notice
 *           shown in the map's place when the API cannot be loaded }
 * operations, applied in order: ["marker", lat, lng], ["center", lat, lng], ["zoom", level],
 *           ["infoWindow", lat, lng, html], ["panTo", lat, lng]
 */
window.WtGoogleMap = window.WtGoogleMap || (function () {
  'use strict';

  var CALLBACK = 'WtGoogleMapReady';
  var CONTROL_STYLES = { 'default': 'DEFAULT', menu: 'DROPDOWN_MENU', bar: 'HORIZONTAL_BAR' };
  var api = { state: 'idle', waiting: [] };  // idle, loading, ready

  function available() {
    return !!(window.google && window.google.maps && window.google.maps.Map);
  }

  function settle(ok) {
    if (api.state !== 'loading')
      return;
    /* A failed load may succeed later (the network came back): the next map tries again. */
    api.state = ok ? 'ready' : 'idle';
    var waiting = api.waiting;
    api.waiting = [];
    waiting.forEach(function (done) { done(ok); });
  }

  function load(url, done) {
    if (!url)
      return done(false);
    if (available())
      api.state = 'ready';
    if (api.state === 'ready')
      return done(true);
    api.waiting.push(done);
    if (api.state === 'loading')
      return;
    api.state = 'loading';
    window[CALLBACK] = function () { settle(true); };
    var script = document.createElement('script');
    script.src = url;
    script.async = true;
    script.onerror = function () {
      script.parentNode.removeChild(script);
      settle(false);
    };
    script.onload = function () {
      if (available())
        settle(true);
    };
    document.head.appendChild(script);
  }

  function notice(element, text) {
    element.textContent = '';
    var box = document.createElement('div');
    box.className = 'wt-map-unavailable';
    box.textContent = text;
    element.appendChild(box);
  }

  function run(state, op) {
    var maps = window.google.maps;
    var position = op.length >= 3 ? new maps.LatLng(op[1], op[2]) : null;
    switch (op[0]) {
    case 'marker':
      state.markers.push(new maps.Marker({ position: position, map: state.map }));
      break;
    case 'center':
      state.map.setCenter(position);
      break;
    case 'zoom':
      state.map.setZoom(op[1]);
      break;
    case 'infoWindow':
      if (state.infoWindow)
        state.infoWindow.close();
      state.infoWindow = new maps.InfoWindow({ content: op[3], position: position });
      state.infoWindow.open(state.map);
      break;
    case 'panTo':
      state.map.panTo(position);
      break;
    }
  }

  function runAll(state, operations) {
    operations.forEach(function (op) {
      try {
        run(state, op);
      } catch (e) {
        console.error('WtGoogleMap: ' + op[0] + ' failed: ' + e);
      }
    });
  }

  function show(id, config) {
    var element = document.getElementById(id);
    if (!element)
      return;
    var state = { map: null, markers: [], infoWindow: null, pending: (config.operations || []).slice() };
    element.wtGoogleMap = state;
    load(config.script, function (ok) {
      if (element.wtGoogleMap !== state)
        return;  /* the element was given another map meanwhile */
      if (!ok)
        return notice(element, config.unavailable);
      var maps = window.google.maps;
      var options = {
        zoom: config.zoom,
        center: { lat: 0, lng: 0 },
        scrollwheel: !!config.scrollWheelZoom,
        mapTypeControl: config.mapTypeControl !== 'none'
      };
      var style = CONTROL_STYLES[config.mapTypeControl];
      if (style && maps.MapTypeControlStyle)
        options.mapTypeControlOptions = { style: maps.MapTypeControlStyle[style] };
      try {
        state.map = new maps.Map(element, options);
      } catch (e) {
        console.error('WtGoogleMap: ' + e);
        return notice(element, config.unavailable);
      }
      var pending = state.pending;
      state.pending = [];
      runAll(state, pending);
    });
  }

  function apply(id, operations) {
    var element = document.getElementById(id);
    var state = element && element.wtGoogleMap;
    if (!state)
      return;
    if (state.map)
      runAll(state, operations);
    else
      state.pending = state.pending.concat(operations);
  }

  return { show: show, apply: apply };
})();
