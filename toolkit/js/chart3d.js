/*
 * Wt3DChart: the browser side of Chart::WCartesian3DChart, a WebGL renderer with no libraries.
 *
 *   var chart = Wt3DChart.render(target, config);
 *     target   a <canvas> (it becomes the WebGL surface) or any other element, or its id (a new
 *              canvas is added inside it). Rendering again into the same target updates the
 *              chart that is there and returns it; rendering into a canvas that took the place
 *              of an earlier chart's canvas replaces that chart.
 *   chart.update(config)          draws another configuration in the same place, keeping the
 *                                 view the visitor has turned to
 *   chart.view()                  the current view, { yaw, pitch, zoom }
 *   chart.setView({ yaw, pitch, zoom })
 *   chart.destroy()               removes the chart's elements and listeners
 *
 * config (every member optional unless marked; colours are [r, g, b, a], each 0..255):
 *   width, height        size in CSS pixels (default 900 x 700); the drawing buffer follows the
 *                        device pixel ratio
 *   type                 "scatter" (numeric axes, the default) or "category" (the x and y axes
 *                        name their grid positions with axes.x.labels / axes.y.labels)
 *   background           colour behind the chart (default opaque white)
 *   textColor, font      tick labels (default black, "12px sans-serif"); titles are in bold
 *   gridColor, boxColor  grid lines and the axis box (defaults light grey, dark grey)
 *   axes: { x: {...}, y: {...}, z: {...} }, each { title, min, max, labels }: min and max default
 *                        to the range of the data; data outside the range is clipped
 *   gridLines: { xy: { x, y }, xz: { x, z }, yz: { y, z } }, booleans: on the plane named by
 *                        the key, a line at every tick of the axis named by the inner key. The
 *                        planes drawn are the three box faces away from the viewer, so the grid
 *                        follows the box as it turns.
 *   intersectionLines: { enabled, color (default red), levels }
 *                        the lines where each surface crosses the horizontal planes at the given
 *                        z levels (default: the z ticks, that is, where the surface meets the
 *                        planes of the horizontal grid lines on the walls): contour lines that
 *                        carry the walls' grid across the surface
 *   view: { yaw, pitch, zoom }
 *                        initial view in degrees (default -35, 28) and scale (default 1)
 *   noWebGLText          the notice shown in the canvas' place without WebGL
 *   series: [ {          only surfaces are drawn; other series types are ignored
 *     type: "surface",
 *     grid: { xs: [...], ys: [...], z: [[...]] }   required: z[i][j] is the value at
 *                        (xs[i], ys[j]); null marks a missing value (its cells are not drawn)
 *     color              surface colour when there is no colour map (default mid blue)
 *     surfaceMesh        draw the mesh, one line along every grid row and column
 *     meshPen: { color, width, style }   colour default black; style "solid" (default),
 *                        "dash", "dot", "dashdot" or "dashdotdot"; width in pixels, 0 meaning
 *                        the thinnest line
 *     colorMap: { min, max, continuous, points: [ [value, colour], ... ] }
 *                        colour by z: between two points the colour is interpolated when
 *                        continuous, else the lower point's colour holds; outside the points the
 *                        nearest end colour. min and max default to the series' z range;
 *                        values beyond them take the colour at min or max.
 *   } ]
 *
 * Interaction: dragging with the mouse or one finger turns the chart, the wheel or a two-finger
 * pinch zooms. Without WebGL nothing throws: a short notice takes the canvas' place. A malformed
 * configuration throws an Error that names the member at fault. The canvas keeps its drawing
 * buffer (preserveDrawingBuffer), so its pixels can be read back.
 */
window.Wt3DChart = (function () {
  'use strict';

  var DEFAULTS = {
    width: 900,
    height: 700,
    background: [255, 255, 255, 255],
    textColor: [0, 0, 0, 255],
    font: '12px sans-serif',
    gridColor: [190, 190, 190, 255],
    boxColor: [90, 90, 90, 255],
    surfaceColor: [60, 110, 200, 255],
    view: { yaw: -35, pitch: 28, zoom: 1 },
    noWebGLText: 'This chart needs a browser with WebGL.'
  };
  var ZOOM_LIMITS = [0.3, 6];
  var DEGREES_PER_PIXEL = 0.5;
  var VIEW_HALF_HEIGHT = 2.15; /* box units visible above the centre at zoom 1, room for labels */
  var LABEL_GAP = 8; /* pixels between an axis edge and its tick labels */
  var BOX_EPSILON = 1.0001;
  /* Dash patterns in multiples of the pen width: on, off, on, off, ... */
  var PEN_PATTERNS = {
    solid: [],
    dash: [4, 2],
    dot: [1, 2],
    dashdot: [4, 2, 1, 2],
    dashdotdot: [4, 2, 1, 2, 1, 2]
  };
  var PATTERN_SLOTS = 6;
  var PIXELS_PER_PATTERN_UNIT = 2;

  var SURFACE_VERTEX = [
    'attribute vec3 aPosition;',
    'attribute vec3 aNormal;',
    'attribute float aValue;',
    'uniform mat4 uMatrix;',
    'uniform mat3 uRotation;',
    'varying vec3 vNormal;',
    'varying vec3 vBox;',
    'varying float vValue;',
    'void main() {',
    '  vBox = aPosition;',
    '  vValue = aValue;',
    '  vNormal = uRotation * aNormal;',
    '  gl_Position = uMatrix * vec4(aPosition, 1.0);',
    '}'
  ].join('\n');

  var SURFACE_FRAGMENT = [
    'precision mediump float;',
    'uniform sampler2D uColorMap;',
    'uniform vec2 uValueRange;',
    'uniform vec4 uColor;',
    'uniform bool uUseColorMap;',
    'varying vec3 vNormal;',
    'varying vec3 vBox;',
    'varying float vValue;',
    'void main() {',
    '  if (any(greaterThan(abs(vBox), vec3(' + BOX_EPSILON.toFixed(4) + ')))) discard;',
    '  vec4 base = uColor;',
    '  if (uUseColorMap) {',
    '    float t = clamp((vValue - uValueRange.x) / (uValueRange.y - uValueRange.x), 0.0, 1.0);',
    '    base = texture2D(uColorMap, vec2(t, 0.5));',
    '  }',
    /* Two-sided, mostly ambient light: shape shows while the colour map stays recognisable. */
    '  float diffuse = abs(dot(normalize(vNormal), normalize(vec3(0.35, 0.55, 1.0))));',
    '  gl_FragColor = vec4(base.rgb * (0.68 + 0.32 * diffuse), base.a);',
    '}'
  ].join('\n');

  var LINE_VERTEX = [
    'attribute vec3 aPosition;',
    'attribute float aDistance;',
    'uniform mat4 uMatrix;',
    'uniform float uDepthBias;',
    'varying vec3 vBox;',
    'varying float vDistance;',
    'void main() {',
    '  vBox = aPosition;',
    '  vDistance = aDistance;',
    '  gl_Position = uMatrix * vec4(aPosition, 1.0);',
    '  gl_Position.z -= uDepthBias;',
    '}'
  ].join('\n');

  var LINE_FRAGMENT = [
    'precision mediump float;',
    'uniform vec4 uColor;',
    'uniform float uPattern[' + PATTERN_SLOTS + '];',
    'uniform float uPatternLength;',
    'uniform bool uClip;',
    'varying vec3 vBox;',
    'varying float vDistance;',
    'void main() {',
    '  if (uClip && any(greaterThan(abs(vBox), vec3(' + BOX_EPSILON.toFixed(4) + ')))) discard;',
    '  if (uPatternLength > 0.0) {',
    '    float d = mod(vDistance, uPatternLength);',
    '    float start = 0.0;',
    '    bool on = true;',
    '    for (int i = 0; i < ' + PATTERN_SLOTS + '; i++) {',
    '      float end = start + uPattern[i];',
    '      if (d >= start && d < end) on = mod(float(i), 2.0) < 0.5;',
    '      start = end;',
    '    }',
    '    if (!on) discard;',
    '  }',
    '  gl_FragColor = uColor;',
    '}'
  ].join('\n');

  /* ---- configuration ---- */

  function fail(message) {
    throw new Error('Wt3DChart: ' + message);
  }

  function colour(value, fallback, name) {
    if (value === undefined || value === null) {
      return fallback;
    }
    if (!Array.isArray(value) || value.length < 3) {
      fail(name + ' must be [r, g, b, a] with components 0..255');
    }
    return [value[0], value[1], value[2], value.length > 3 ? value[3] : 255];
  }

  function unit(c) {
    return [c[0] / 255, c[1] / 255, c[2] / 255, c[3] / 255];
  }

  function css(c) {
    return 'rgba(' + c[0] + ',' + c[1] + ',' + c[2] + ',' + c[3] / 255 + ')';
  }

  function finite(v) {
    return typeof v === 'number' && isFinite(v);
  }

  function checkGrid(grid, name) {
    if (!grid || !Array.isArray(grid.xs) || !Array.isArray(grid.ys) || !Array.isArray(grid.z)) {
      fail(name + '.grid needs the arrays xs, ys and z');
    }
    if (grid.xs.length < 2 || grid.ys.length < 2) {
      fail(name + '.grid needs at least two xs and two ys');
    }
    if (grid.z.length !== grid.xs.length) {
      fail(name + '.grid.z has ' + grid.z.length + ' rows, xs has ' + grid.xs.length + ' values');
    }
    grid.z.forEach(function (row, i) {
      if (!Array.isArray(row) || row.length !== grid.ys.length) {
        fail(name + '.grid.z[' + i + '] must have one value per ys entry (' + grid.ys.length + ')');
      }
    });
  }

  function valueRange(values) {
    var min = Infinity;
    var max = -Infinity;
    values.forEach(function (v) {
      if (finite(v)) {
        min = Math.min(min, v);
        max = Math.max(max, v);
      }
    });
    if (min > max) {
      return [0, 1];
    }
    return min === max ? [min - 0.5, max + 0.5] : [min, max];
  }

  function axisRange(axis, data) {
    var range = valueRange(data);
    var min = axis && finite(axis.min) ? axis.min : range[0];
    var max = axis && finite(axis.max) ? axis.max : range[1];
    return max > min ? [min, max] : [min - 0.5, min + 0.5];
  }

  /* Round steps of 1, 2, 2.5 or 5 times a power of ten, about `count` of them. */
  function ticks(range, count) {
    var raw = (range[1] - range[0]) / count;
    var power = Math.pow(10, Math.floor(Math.log(raw) / Math.LN10));
    var step = [1, 2, 2.5, 5, 10].map(function (m) { return m * power; })
      .filter(function (s) { return s >= raw; })[0];
    var decimals = Math.max(0, -Math.floor(Math.log(step) / Math.LN10 + 1e-9) + (step / power === 2.5 ? 1 : 0));
    var result = [];
    for (var v = Math.ceil(range[0] / step - 1e-9) * step; v <= range[1] + step * 1e-9; v += step) {
      result.push({ value: v, label: (Math.abs(v) < step * 1e-9 ? 0 : v).toFixed(decimals) });
    }
    return result;
  }

  function categoryTicks(positions, labels) {
    return positions.map(function (p, i) {
      return { value: p, label: labels && labels[i] !== undefined ? String(labels[i]) : String(p) };
    });
  }

  function normaliseConfig(config) {
    if (!config || typeof config !== 'object') {
      fail('the configuration must be an object');
    }
    var series = (config.series || []).filter(function (s) { return s && s.type === 'surface'; });
    series.forEach(function (s, i) { checkGrid(s.grid, 'series[' + i + ']'); });
    var xs = [], ys = [], zs = [];
    series.forEach(function (s) {
      xs = xs.concat(s.grid.xs);
      ys = ys.concat(s.grid.ys);
      s.grid.z.forEach(function (row) { zs = zs.concat(row); });
    });
    var axes = config.axes || {};
    var ranges = { x: axisRange(axes.x, xs), y: axisRange(axes.y, ys), z: axisRange(axes.z, zs) };
    var category = config.type === 'category' && series.length > 0;
    var view = config.view || {};
    return {
      width: finite(config.width) && config.width > 0 ? config.width : DEFAULTS.width,
      height: finite(config.height) && config.height > 0 ? config.height : DEFAULTS.height,
      background: colour(config.background, DEFAULTS.background, 'background'),
      textColor: colour(config.textColor, DEFAULTS.textColor, 'textColor'),
      gridColor: colour(config.gridColor, DEFAULTS.gridColor, 'gridColor'),
      boxColor: colour(config.boxColor, DEFAULTS.boxColor, 'boxColor'),
      font: typeof config.font === 'string' ? config.font : DEFAULTS.font,
      noWebGLText: config.noWebGLText || DEFAULTS.noWebGLText,
      ranges: ranges,
      titles: { x: (axes.x && axes.x.title) || '', y: (axes.y && axes.y.title) || '', z: (axes.z && axes.z.title) || '' },
      ticks: {
        x: category ? categoryTicks(series[0].grid.xs, axes.x && axes.x.labels) : ticks(ranges.x, 6),
        y: category ? categoryTicks(series[0].grid.ys, axes.y && axes.y.labels) : ticks(ranges.y, 6),
        z: ticks(ranges.z, 6)
      },
      gridLines: config.gridLines || {},
      intersection: normaliseIntersection(config.intersectionLines),
      view: {
        yaw: finite(view.yaw) ? view.yaw : DEFAULTS.view.yaw,
        pitch: finite(view.pitch) ? view.pitch : DEFAULTS.view.pitch,
        zoom: finite(view.zoom) ? view.zoom : DEFAULTS.view.zoom
      },
      series: series.map(normaliseSeries)
    };
  }

  function normaliseIntersection(lines) {
    lines = lines || {};
    return {
      enabled: !!lines.enabled,
      color: colour(lines.color, [255, 0, 0, 255], 'intersectionLines.color'),
      levels: Array.isArray(lines.levels) ? lines.levels.filter(finite) : null
    };
  }

  function normaliseSeries(s, i) {
    var name = 'series[' + i + ']';
    var pen = s.meshPen || {};
    var style = pen.style || 'solid';
    if (!PEN_PATTERNS[style]) {
      fail(name + '.meshPen.style "' + style + '" is not one of ' + Object.keys(PEN_PATTERNS).join(', '));
    }
    var map = null;
    if (s.colorMap) {
      var points = (s.colorMap.points || []).map(function (p, k) {
        if (!Array.isArray(p) || !finite(p[0])) {
          fail(name + '.colorMap.points[' + k + '] must be [value, [r, g, b, a]]');
        }
        return { value: p[0], color: colour(p[1], null, name + '.colorMap.points[' + k + '][1]') };
      }).sort(function (a, b) { return a.value - b.value; });
      if (points.length === 0) {
        fail(name + '.colorMap needs at least one point');
      }
      var zs = [];
      s.grid.z.forEach(function (row) { zs = zs.concat(row); });
      var range = valueRange(zs);
      map = {
        min: finite(s.colorMap.min) ? s.colorMap.min : range[0],
        max: finite(s.colorMap.max) ? s.colorMap.max : range[1],
        continuous: s.colorMap.continuous !== false,
        points: points
      };
    }
    return {
      grid: s.grid,
      color: colour(s.color, DEFAULTS.surfaceColor, name + '.color'),
      mesh: !!s.surfaceMesh,
      pen: {
        color: colour(pen.color, [0, 0, 0, 255], name + '.meshPen.color'),
        width: finite(pen.width) && pen.width > 0 ? pen.width : 1,
        pattern: PEN_PATTERNS[style]
      },
      colorMap: map
    };
  }

  /* The colour map's colour at a value. */
  function mapColour(map, value) {
    var points = map.points;
    if (value <= points[0].value) {
      return points[0].color;
    }
    for (var i = 0; i + 1 < points.length; ++i) {
      var a = points[i];
      var b = points[i + 1];
      if (value < b.value) {
        if (!map.continuous) {
          return a.color;
        }
        var t = (value - a.value) / (b.value - a.value);
        return a.color.map(function (c, k) { return Math.round(c + (b.color[k] - c) * t); });
      }
    }
    return points[points.length - 1].color;
  }

  /* ---- geometry, in box coordinates: the axis ranges map onto [-1, 1] ---- */

  function toBox(range, v) {
    return ((v - range[0]) / (range[1] - range[0])) * 2 - 1;
  }

  function surfaceGeometry(series, ranges) {
    var grid = series.grid;
    var nx = grid.xs.length;
    var ny = grid.ys.length;
    var box = function (i, j) {
      return [toBox(ranges.x, grid.xs[i]), toBox(ranges.y, grid.ys[j]), toBox(ranges.z, grid.z[i][j])];
    };
    var ok = function (i, j) { return finite(grid.z[i][j]); };
    /* Smooth normals from central differences; one-sided at the edges and next to holes. */
    var normalAt = function (i, j) {
      var i0 = i > 0 && ok(i - 1, j) ? i - 1 : i, i1 = i + 1 < nx && ok(i + 1, j) ? i + 1 : i;
      var j0 = j > 0 && ok(i, j - 1) ? j - 1 : j, j1 = j + 1 < ny && ok(i, j + 1) ? j + 1 : j;
      var a = box(i0, j), b = box(i1, j), c = box(i, j0), d = box(i, j1);
      var dx = b[0] - a[0] ? (b[2] - a[2]) / (b[0] - a[0]) : 0;
      var dy = d[1] - c[1] ? (d[2] - c[2]) / (d[1] - c[1]) : 0;
      var len = Math.sqrt(dx * dx + dy * dy + 1);
      return [-dx / len, -dy / len, 1 / len];
    };
    var positions = [], normals = [], values = [];
    var emit = function (i, j) {
      Array.prototype.push.apply(positions, box(i, j));
      Array.prototype.push.apply(normals, normalAt(i, j));
      values.push(grid.z[i][j]);
    };
    for (var i = 0; i + 1 < nx; ++i) {
      for (var j = 0; j + 1 < ny; ++j) {
        if (ok(i, j) && ok(i + 1, j) && ok(i, j + 1) && ok(i + 1, j + 1)) {
          emit(i, j); emit(i + 1, j); emit(i + 1, j + 1);
          emit(i, j); emit(i + 1, j + 1); emit(i, j + 1);
        }
      }
    }
    return { positions: positions, normals: normals, values: values };
  }

  /* Line pairs with the distance along each polyline, for dash patterns. */
  function LineBuilder() {
    this.positions = [];
    this.distances = [];
  }
  LineBuilder.prototype.segment = function (a, b, start) {
    var length = Math.sqrt(Math.pow(b[0] - a[0], 2) + Math.pow(b[1] - a[1], 2) + Math.pow(b[2] - a[2], 2));
    Array.prototype.push.apply(this.positions, a.concat(b));
    this.distances.push(start, start + length);
    return start + length;
  };
  LineBuilder.prototype.polyline = function (points) {
    var along = 0;
    for (var k = 0; k + 1 < points.length; ++k) {
      if (points[k] && points[k + 1]) {
        along = this.segment(points[k], points[k + 1], along);
      }
    }
  };

  function meshGeometry(series, ranges) {
    var grid = series.grid;
    var lines = new LineBuilder();
    var point = function (i, j) {
      return finite(grid.z[i][j])
        ? [toBox(ranges.x, grid.xs[i]), toBox(ranges.y, grid.ys[j]), toBox(ranges.z, grid.z[i][j])]
        : null;
    };
    var i, j, row;
    for (i = 0; i < grid.xs.length; ++i) {
      for (row = [], j = 0; j < grid.ys.length; ++j) row.push(point(i, j));
      lines.polyline(row);
    }
    for (j = 0; j < grid.ys.length; ++j) {
      for (row = [], i = 0; i < grid.xs.length; ++i) row.push(point(i, j));
      lines.polyline(row);
    }
    return lines;
  }

  /* Marching squares: where the surface crosses each horizontal plane z = level. */
  function contourGeometry(series, ranges, levels, lines) {
    var grid = series.grid;
    var corner = function (i, j) {
      return { x: toBox(ranges.x, grid.xs[i]), y: toBox(ranges.y, grid.ys[j]), v: grid.z[i][j] };
    };
    levels.forEach(function (level) {
      var z = toBox(ranges.z, level);
      for (var i = 0; i + 1 < grid.xs.length; ++i) {
        for (var j = 0; j + 1 < grid.ys.length; ++j) {
          var c = [corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)];
          if (!c.every(function (p) { return finite(p.v); })) continue;
          var crossings = [];
          for (var e = 0; e < 4; ++e) {
            var a = c[e], b = c[(e + 1) % 4];
            if ((a.v >= level) !== (b.v >= level)) {
              var t = (level - a.v) / (b.v - a.v);
              crossings.push([a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, z]);
            }
          }
          if (crossings.length === 2) {
            lines.segment(crossings[0], crossings[1], 0);
          } else if (crossings.length === 4) {
            /* A saddle: when the cell's mean is on the side of corners 0 and 2, those two are
               joined through the middle and the lines cut off corners 1 and 3. */
            var centreAbove = (c[0].v + c[1].v + c[2].v + c[3].v) / 4 >= level;
            var joined = centreAbove === (c[0].v >= level);
            lines.segment(crossings[0], crossings[joined ? 1 : 3], 0);
            lines.segment(crossings[2], crossings[joined ? 3 : 1], 0);
          }
        }
      }
    });
  }

  /* ---- the view ---- */

  function rotation(view) {
    var yaw = (view.yaw * Math.PI) / 180;
    var tilt = ((view.pitch - 90) * Math.PI) / 180;
    var cy = Math.cos(yaw), sy = Math.sin(yaw), ct = Math.cos(tilt), st = Math.sin(tilt);
    /* Rx(tilt) * Rz(yaw), rows: the eye's right, up and towards-the-viewer axes in box space. */
    return [
      [cy, -sy, 0],
      [ct * sy, ct * cy, -st],
      [st * sy, st * cy, ct]
    ];
  }

  function viewMatrix(view, aspect) {
    var r = rotation(view);
    var sy = view.zoom / VIEW_HALF_HEIGHT;
    var sx = sy / aspect;
    var sz = -1 / 4; /* depth: nearer the viewer is smaller */
    var scales = [sx, sy, sz];
    var m = new Float32Array(16);
    for (var col = 0; col < 3; ++col) {
      for (var row = 0; row < 3; ++row) {
        m[col * 4 + row] = scales[row] * r[row][col];
      }
    }
    m[15] = 1;
    return { matrix: m, rotation: r };
  }

  function project(matrix, p, width, height) {
    var x = matrix[0] * p[0] + matrix[4] * p[1] + matrix[8] * p[2];
    var y = matrix[1] * p[0] + matrix[5] * p[1] + matrix[9] * p[2];
    return [(x * 0.5 + 0.5) * width, (0.5 - y * 0.5) * height];
  }

  /* The box faces away from the viewer, as -1 or +1 per axis; the grid is drawn on them. */
  function backSides(r) {
    var toViewer = r[2];
    return toViewer.map(function (c) { return c > 0 ? -1 : 1; });
  }

  function boxAndGridGeometry(cfg, back) {
    var grid = new LineBuilder();
    var box = new LineBuilder();
    var bx = back[0], by = back[1], bz = back[2];
    var on = function (plane, axis) { return !!(cfg.gridLines[plane] && cfg.gridLines[plane][axis]); };
    var at = function (axis, v) { return toBox(cfg.ranges[axis], v); };
    var each = function (axis, draw) {
      cfg.ticks[axis].forEach(function (t) {
        var b = at(axis, t.value);
        if (b >= -BOX_EPSILON && b <= BOX_EPSILON) draw(b);
      });
    };
    if (on('xy', 'x')) each('x', function (x) { grid.segment([x, -1, bz], [x, 1, bz], 0); });
    if (on('xy', 'y')) each('y', function (y) { grid.segment([-1, y, bz], [1, y, bz], 0); });
    if (on('xz', 'x')) each('x', function (x) { grid.segment([x, by, -1], [x, by, 1], 0); });
    if (on('xz', 'z')) each('z', function (z) { grid.segment([-1, by, z], [1, by, z], 0); });
    if (on('yz', 'y')) each('y', function (y) { grid.segment([bx, y, -1], [bx, y, 1], 0); });
    if (on('yz', 'z')) each('z', function (z) { grid.segment([bx, -1, z], [bx, 1, z], 0); });
    /* The outlines of the three back faces. */
    [-1, 1].forEach(function (s) {
      box.segment([-1, s, bz], [1, s, bz], 0);
      box.segment([s, -1, bz], [s, 1, bz], 0);
      box.segment([-1, by, s], [1, by, s], 0);
      box.segment([bx, -1, s], [bx, 1, s], 0);
      box.segment([s, by, -1], [s, by, 1], 0);
      box.segment([bx, s, -1], [bx, s, 1], 0);
    });
    return { grid: grid, box: box };
  }

  /* ---- WebGL ---- */

  function compile(gl, vertexSource, fragmentSource) {
    var program = gl.createProgram();
    [[gl.VERTEX_SHADER, vertexSource], [gl.FRAGMENT_SHADER, fragmentSource]].forEach(function (s) {
      var shader = gl.createShader(s[0]);
      gl.shaderSource(shader, s[1]);
      gl.compileShader(shader);
      if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS) && !gl.isContextLost()) {
        fail('shader: ' + gl.getShaderInfoLog(shader));
      }
      gl.attachShader(program, shader);
    });
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS) && !gl.isContextLost()) {
      fail('program: ' + gl.getProgramInfoLog(program));
    }
    var info = { program: program, attributes: {}, uniforms: {} };
    var count = gl.getProgramParameter(program, gl.ACTIVE_ATTRIBUTES) || 0;
    for (var a = 0; a < count; ++a) {
      var attribute = gl.getActiveAttrib(program, a);
      info.attributes[attribute.name] = gl.getAttribLocation(program, attribute.name);
    }
    count = gl.getProgramParameter(program, gl.ACTIVE_UNIFORMS) || 0;
    for (var u = 0; u < count; ++u) {
      var name = gl.getActiveUniform(program, u).name.replace(/\[0\]$/, '');
      info.uniforms[name] = gl.getUniformLocation(program, name);
    }
    return info;
  }

  function buffer(gl, data) {
    var b = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, b);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(data), gl.STATIC_DRAW);
    return b;
  }

  function lineBuffers(gl, lines) {
    return { count: lines.distances.length, positions: buffer(gl, lines.positions), distances: buffer(gl, lines.distances) };
  }

  function deleteLineBuffers(gl, lines) {
    if (lines) {
      gl.deleteBuffer(lines.positions);
      gl.deleteBuffer(lines.distances);
    }
  }

  /* Binds buffers to a program's attributes ({ name: [buffer, size] }), draws, and disables the
     attributes again so that the next program never sees a stale array. */
  function drawWith(gl, program, attributes, mode, count) {
    var enabled = [];
    Object.keys(attributes).forEach(function (name) {
      var location = program.attributes[name];
      if (location === undefined || location < 0) return;
      gl.bindBuffer(gl.ARRAY_BUFFER, attributes[name][0]);
      gl.enableVertexAttribArray(location);
      gl.vertexAttribPointer(location, attributes[name][1], gl.FLOAT, false, 0, 0);
      enabled.push(location);
    });
    gl.drawArrays(mode, 0, count);
    enabled.forEach(function (location) { gl.disableVertexAttribArray(location); });
  }

  function colorMapTexture(gl, map) {
    var size = 256;
    var texels = new Uint8Array(size * 4);
    for (var k = 0; k < size; ++k) {
      var c = mapColour(map, map.min + ((map.max - map.min) * k) / (size - 1));
      texels.set(c, k * 4);
    }
    var texture = gl.createTexture();
    var filter = map.continuous ? gl.LINEAR : gl.NEAREST;
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, size, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, texels);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, filter);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, filter);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    return texture;
  }

  /* ---- the chart ---- */

  function Chart(element, canvas, host) {
    this.element = element;
    this.canvas = canvas;
    this.host = host;
    this.pending = false;
    this.pointers = {};
    this.listeners = [];
  }

  Chart.prototype.listen = function (target, type, handler, options) {
    target.addEventListener(type, handler, options || false);
    this.listeners.push([target, type, handler, options || false]);
  };

  Chart.prototype.start = function (cfg) {
    this.cfg = cfg;
    this.viewState = { yaw: this.cfg.view.yaw, pitch: this.cfg.view.pitch, zoom: this.cfg.view.zoom };
    this.gl = this.canvas.getContext('webgl', { antialias: true, preserveDrawingBuffer: true }) ||
      this.canvas.getContext('experimental-webgl', { antialias: true, preserveDrawingBuffer: true });
    if (!this.gl) {
      this.showNotice();
      return this;
    }
    this.overlay = document.createElement('canvas');
    this.overlay.style.cssText = 'position:absolute;left:0;top:0;pointer-events:none';
    this.host.appendChild(this.overlay);
    this.attachInput();
    var self = this;
    this.listen(this.canvas, 'webglcontextlost', function (event) { event.preventDefault(); });
    this.listen(this.canvas, 'webglcontextrestored', function () {
      self.surfaces = null;
      self.setUpGl();
      self.schedule();
    });
    this.setUpGl();
    this.schedule();
    return this;
  };

  Chart.prototype.showNotice = function () {
    var notice = document.createElement('div');
    notice.className = 'wt-chart3d-notice';
    notice.textContent = this.cfg.noWebGLText;
    notice.style.cssText = 'display:flex;align-items:center;justify-content:center;border:1px solid #ccc;' +
      'width:' + this.cfg.width + 'px;height:' + this.cfg.height + 'px';
    this.canvas.style.display = 'none';
    this.host.appendChild(notice);
    this.notice = notice;
  };

  Chart.prototype.setUpGl = function () {
    var gl = this.gl;
    var cfg = this.cfg;
    this.releaseGl();
    this.surfaceProgram = compile(gl, SURFACE_VERTEX, SURFACE_FRAGMENT);
    this.lineProgram = compile(gl, LINE_VERTEX, LINE_FRAGMENT);
    this.surfaces = cfg.series.map(function (s) {
      var surface = surfaceGeometry(s, cfg.ranges);
      var mesh = s.mesh ? meshGeometry(s, cfg.ranges) : null;
      return {
        series: s,
        count: surface.values.length,
        positions: buffer(gl, surface.positions),
        normals: buffer(gl, surface.normals),
        values: buffer(gl, surface.values),
        texture: s.colorMap ? colorMapTexture(gl, s.colorMap) : null,
        mesh: mesh && lineBuffers(gl, mesh)
      };
    });
    this.contours = null;
    if (cfg.intersection.enabled) {
      var lines = new LineBuilder();
      var levels = cfg.intersection.levels || cfg.ticks.z.map(function (t) { return t.value; });
      cfg.series.forEach(function (s) { contourGeometry(s, cfg.ranges, levels, lines); });
      this.contours = lineBuffers(gl, lines);
    }
    this.resize();
  };

  /* Frees what setUpGl made, before it makes the objects of a new configuration. After a lost
     context the old objects are already gone. */
  Chart.prototype.releaseGl = function () {
    var gl = this.gl;
    if (!this.surfaces || gl.isContextLost()) return;
    this.surfaces.forEach(function (s) {
      [s.positions, s.normals, s.values].forEach(function (b) { gl.deleteBuffer(b); });
      if (s.texture) gl.deleteTexture(s.texture);
      deleteLineBuffers(gl, s.mesh);
    });
    deleteLineBuffers(gl, this.contours);
    gl.deleteProgram(this.surfaceProgram.program);
    gl.deleteProgram(this.lineProgram.program);
    this.surfaces = null;
  };

  Chart.prototype.resize = function () {
    var ratio = window.devicePixelRatio || 1;
    var cfg = this.cfg;
    [this.canvas, this.overlay].forEach(function (c) {
      c.width = Math.round(cfg.width * ratio);
      c.height = Math.round(cfg.height * ratio);
      c.style.width = cfg.width + 'px';
      c.style.height = cfg.height + 'px';
    });
    this.host.style.width = cfg.width + 'px';
    this.host.style.height = cfg.height + 'px';
    this.ratio = ratio;
  };

  Chart.prototype.schedule = function () {
    if (this.pending || !this.gl) return;
    this.pending = true;
    var self = this;
    requestAnimationFrame(function () {
      self.pending = false;
      if (self.gl && !self.gl.isContextLost()) self.draw();
    });
  };

  Chart.prototype.drawLines = function (matrix, lines, colour, pattern, clip, bias) {
    if (!lines || lines.count === 0) return;
    var gl = this.gl;
    var p = this.lineProgram;
    var slots = new Float32Array(PATTERN_SLOTS);
    var total = 0;
    /* Patterns are in screen pixels; the distances along the lines are in box units. */
    var pixelsPerUnit = (this.cfg.height * this.viewState.zoom) / (2 * VIEW_HALF_HEIGHT);
    (pattern ? pattern.steps : []).forEach(function (step, k) {
      slots[k] = (step * pattern.unit) / pixelsPerUnit;
      total += slots[k];
    });
    gl.useProgram(p.program);
    gl.uniformMatrix4fv(p.uniforms.uMatrix, false, matrix);
    gl.uniform4fv(p.uniforms.uColor, unit(colour));
    gl.uniform1fv(p.uniforms.uPattern, slots);
    gl.uniform1f(p.uniforms.uPatternLength, total);
    gl.uniform1i(p.uniforms.uClip, clip ? 1 : 0);
    gl.uniform1f(p.uniforms.uDepthBias, bias);
    drawWith(gl, p, { aPosition: [lines.positions, 3], aDistance: [lines.distances, 1] }, gl.LINES, lines.count);
  };

  Chart.prototype.draw = function () {
    var gl = this.gl;
    var cfg = this.cfg;
    var view = viewMatrix(this.viewState, cfg.width / cfg.height);
    var back = backSides(view.rotation);
    var bg = unit(cfg.background);

    gl.viewport(0, 0, this.canvas.width, this.canvas.height);
    gl.clearColor(bg[0], bg[1], bg[2], bg[3]);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    gl.enable(gl.DEPTH_TEST);
    gl.depthFunc(gl.LEQUAL);
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);

    var walls = boxAndGridGeometry(cfg, back);
    var wallBuffers = [walls.grid, walls.box].map(function (l) { return lineBuffers(gl, l); });
    this.drawLines(view.matrix, wallBuffers[0], cfg.gridColor, null, false, 0);
    this.drawLines(view.matrix, wallBuffers[1], cfg.boxColor, null, false, 0);

    /* Surfaces sit a little behind their own mesh and contour lines. */
    gl.enable(gl.POLYGON_OFFSET_FILL);
    gl.polygonOffset(1, 1);
    var p = this.surfaceProgram;
    gl.useProgram(p.program);
    gl.uniformMatrix4fv(p.uniforms.uMatrix, false, view.matrix);
    gl.uniformMatrix3fv(p.uniforms.uRotation, false, new Float32Array([
      view.rotation[0][0], view.rotation[1][0], view.rotation[2][0],
      view.rotation[0][1], view.rotation[1][1], view.rotation[2][1],
      view.rotation[0][2], view.rotation[1][2], view.rotation[2][2]
    ]));
    this.surfaces.forEach(function (s) {
      var map = s.series.colorMap;
      gl.uniform1i(p.uniforms.uUseColorMap, map ? 1 : 0);
      gl.uniform4fv(p.uniforms.uColor, unit(s.series.color));
      if (map) {
        gl.activeTexture(gl.TEXTURE0);
        gl.bindTexture(gl.TEXTURE_2D, s.texture);
        gl.uniform1i(p.uniforms.uColorMap, 0);
        gl.uniform2f(p.uniforms.uValueRange, map.min, map.max);
      }
      drawWith(gl, p, { aPosition: [s.positions, 3], aNormal: [s.normals, 3], aValue: [s.values, 1] },
        gl.TRIANGLES, s.count);
    });
    gl.disable(gl.POLYGON_OFFSET_FILL);

    var self = this;
    var lineBias = 0.0005;
    this.surfaces.forEach(function (s) {
      var pen = s.series.pen;
      var pattern = pen.pattern.length ? { steps: pen.pattern, unit: pen.width * PIXELS_PER_PATTERN_UNIT } : null;
      gl.lineWidth(pen.width);
      self.drawLines(view.matrix, s.mesh, pen.color, pattern, true, lineBias);
    });
    gl.lineWidth(1);
    this.drawLines(view.matrix, this.contours, cfg.intersection.color, null, true, lineBias);

    wallBuffers.forEach(function (b) { deleteLineBuffers(gl, b); });
    this.drawLabels(view.matrix, back);
  };

  /* Tick labels and titles on the front edges of the box, in the 2D overlay. */
  Chart.prototype.drawLabels = function (matrix, back) {
    var cfg = this.cfg;
    var w = cfg.width, h = cfg.height;
    var ctx = this.overlay.getContext('2d');
    ctx.setTransform(this.ratio, 0, 0, this.ratio, 0, 0);
    ctx.clearRect(0, 0, w, h);
    ctx.fillStyle = css(cfg.textColor);
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    var size = /(\d+)px/.exec(cfg.font);
    var lineHeight = size ? Number(size[1]) : 12;
    var screen = function (p) { return project(matrix, p, w, h); };
    var bx = back[0], by = back[1], bz = back[2];

    /* Which of the two front vertical edges is further left carries the z labels. */
    var left = screen([bx, -by, 0])[0] < screen([-bx, by, 0])[0] ? [bx, -by] : [-bx, by];
    var edges = {
      x: { at: function (v) { return [v, -by, bz]; }, out: [0, -by, 0] },
      y: { at: function (v) { return [-bx, v, bz]; }, out: [-bx, 0, 0] },
      z: { at: function (v) { return [left[0], left[1], v]; }, out: [left[0], left[1], 0] }
    };
    Object.keys(edges).forEach(function (axis) {
      var edge = edges[axis];
      var mid = edge.at(0);
      var a = screen(mid);
      var b = screen([mid[0] + edge.out[0] * 0.2, mid[1] + edge.out[1] * 0.2, mid[2] + edge.out[2] * 0.2]);
      var dx = b[0] - a[0], dy = b[1] - a[1];
      var len = Math.sqrt(dx * dx + dy * dy);
      var dir = len > 1e-3 ? [dx / len, dy / len] : [0, 1];
      ctx.font = cfg.font;
      var reach = 0;
      var last = null;
      cfg.ticks[axis].forEach(function (t) {
        var v = toBox(cfg.ranges[axis], t.value);
        if (v < -BOX_EPSILON || v > BOX_EPSILON) return;
        var width = ctx.measureText(t.label).width;
        var extent = Math.abs(dir[0]) * width / 2 + Math.abs(dir[1]) * lineHeight / 2;
        var p = screen(edge.at(v));
        var x = p[0] + dir[0] * (LABEL_GAP + extent), y = p[1] + dir[1] * (LABEL_GAP + extent);
        /* An edge seen end-on would pile its labels up: leave out those that touch the last one. */
        if (last && Math.abs(x - last[0]) < (width + last[2]) / 2 && Math.abs(y - last[1]) < lineHeight) return;
        last = [x, y, width];
        reach = Math.max(reach, extent * 2);
        ctx.fillText(t.label, x, y);
      });
      if (cfg.titles[axis]) {
        ctx.font = 'bold ' + cfg.font;
        var offset = LABEL_GAP * 2 + reach + lineHeight / 2;
        ctx.fillText(cfg.titles[axis], a[0] + dir[0] * offset, a[1] + dir[1] * offset);
      }
    });
  };

  Chart.prototype.attachInput = function () {
    var self = this;
    var host = this.host;
    host.style.touchAction = 'none';
    var distance = function () {
      var ps = Object.keys(self.pointers).map(function (k) { return self.pointers[k]; });
      return ps.length === 2 ? Math.hypot(ps[0].x - ps[1].x, ps[0].y - ps[1].y) : 0;
    };
    this.listen(host, 'pointerdown', function (event) {
      self.pointers[event.pointerId] = { x: event.clientX, y: event.clientY };
      self.pinch = distance();
      if (host.setPointerCapture) host.setPointerCapture(event.pointerId);
      event.preventDefault();
    });
    this.listen(host, 'pointermove', function (event) {
      var last = self.pointers[event.pointerId];
      if (!last) return;
      var count = Object.keys(self.pointers).length;
      if (count === 1) {
        self.turn(event.clientX - last.x, event.clientY - last.y);
      }
      last.x = event.clientX;
      last.y = event.clientY;
      if (count === 2) {
        var d = distance();
        if (self.pinch > 0 && d > 0) self.zoomBy(d / self.pinch);
        self.pinch = d;
      }
    });
    var release = function (event) {
      delete self.pointers[event.pointerId];
      self.pinch = distance();
    };
    this.listen(host, 'pointerup', release);
    this.listen(host, 'pointercancel', release);
    this.listen(host, 'lostpointercapture', release);
    this.listen(host, 'wheel', function (event) {
      event.preventDefault();
      var lines = event.deltaMode === 1 ? 16 : event.deltaMode === 2 ? 400 : 1;
      self.zoomBy(Math.exp((-event.deltaY * lines) / 500));
    }, { passive: false });
  };

  Chart.prototype.turn = function (dx, dy) {
    this.viewState.yaw += dx * DEGREES_PER_PIXEL;
    this.viewState.pitch = Math.max(-90, Math.min(90, this.viewState.pitch + dy * DEGREES_PER_PIXEL));
    this.schedule();
  };

  Chart.prototype.zoomBy = function (factor) {
    this.viewState.zoom = Math.max(ZOOM_LIMITS[0], Math.min(ZOOM_LIMITS[1], this.viewState.zoom * factor));
    this.schedule();
  };

  /* ---- public ---- */

  function Handle(chart) {
    this.chart = chart;
  }
  Handle.prototype.update = function (config) {
    var c = this.chart;
    var view = c.viewState;
    c.cfg = normaliseConfig(config);
    if (!c.gl) {
      c.notice.textContent = c.cfg.noWebGLText;
      return this;
    }
    c.viewState = view;
    c.setUpGl();
    c.schedule();
    return this;
  };
  Handle.prototype.view = function () {
    var v = this.chart.viewState;
    return { yaw: v.yaw, pitch: v.pitch, zoom: v.zoom };
  };
  Handle.prototype.setView = function (view) {
    var v = this.chart.viewState;
    if (finite(view.yaw)) v.yaw = view.yaw;
    if (finite(view.pitch)) v.pitch = Math.max(-90, Math.min(90, view.pitch));
    if (finite(view.zoom)) v.zoom = Math.max(ZOOM_LIMITS[0], Math.min(ZOOM_LIMITS[1], view.zoom));
    this.chart.schedule();
    return this;
  };
  Handle.prototype.destroy = function () {
    var c = this.chart;
    c.listeners.forEach(function (l) { l[0].removeEventListener(l[1], l[2], l[3]); });
    c.listeners = [];
    c.gl = null;
    if (c.host.parentNode) c.host.parentNode.removeChild(c.host);
    delete c.canvas.wt3DChart;
    delete c.element.wt3DChart;
    delete c.host.wt3DChart;
  };

  function render(target, config) {
    var element = typeof target === 'string' ? document.getElementById(target) : target;
    if (!element) {
      fail('no element ' + (typeof target === 'string' ? 'with id "' + target + '"' : 'given'));
    }
    if (element.wt3DChart) {
      return element.wt3DChart.update(config);
    }
    var cfg = normaliseConfig(config);
    var canvas = element;
    var host = document.createElement('div');
    host.className = 'wt-chart3d';
    host.style.position = 'relative';
    host.style.display = 'inline-block';
    if (element.tagName === 'CANVAS') {
      if (!element.parentNode) {
        fail('the canvas must be in the document');
      }
      /* A page update may have replaced an earlier chart's canvas inside that chart's wrapper:
         take the new canvas out and remove the old chart with its labels. */
      var stale = element.parentNode.wt3DChart;
      if (stale) {
        stale.chart.host.parentNode.insertBefore(element, stale.chart.host);
        stale.destroy();
      }
      element.parentNode.insertBefore(host, element);
    } else {
      canvas = document.createElement('canvas');
      element.appendChild(host);
    }
    host.appendChild(canvas);
    var handle = new Handle(new Chart(element, canvas, host).start(cfg));
    canvas.wt3DChart = handle;
    element.wt3DChart = handle;
    host.wt3DChart = handle;
    return handle;
  }

  return { render: render };
})();
