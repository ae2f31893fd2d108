// Decoded positions on one canvas: the tracks as lines, every position as a dot, the latest of each
// track as a ring. A busy station has tens of thousands of positions in a few hours, and a Leaflet
// object per position (a marker, a tooltip, a path on the shared renderer) costs milliseconds each
// to make and to project again at every zoom; here a position is two numbers in a typed array, the
// picture is made a byte per pixel (alpha_raster.js) and handed to the canvas at once, and the
// pointer finds its position through a grid of screen cells.
import { AlphaRaster, ringMask, rgbOf } from './alpha_raster.js';

// Web Mercator as Leaflet's default projection has it: the world is 256 pixels wide at zoom 0,
// latitudes beyond ±85.0511° are clamped.
const kWorldPixels = 256;
const kMaxLatitude = 85.0511287798;

export function mercatorX(lon) {
  return (kWorldPixels * (lon + 180)) / 360;
}

export function mercatorY(lat) {
  const phi = (Math.max(-kMaxLatitude, Math.min(kMaxLatitude, lat)) * Math.PI) / 180;
  return kWorldPixels * (0.5 - Math.log(Math.tan(Math.PI / 4 + phi / 2)) / (2 * Math.PI));
}

// Points in screen cells, for the nearest point to the pointer in constant time per move: a
// counting sort of the points inside the canvas into square cells, rebuilt at every drawing.
export class PointGrid {
  constructor(cellPixels = 16) {
    this.cell = cellPixels;
    this.columns = 0;
    this.rows = 0;
    this.width = 0;
    this.height = 0;
    this.starts = new Int32Array(1);
    this.items = new Int32Array(0);
    this.xs = null;
    this.ys = null;
  }

  // Points i < count at (xs[i], ys[i]); those outside [0, width) x [0, height) are left out.
  build(xs, ys, count, width, height) {
    this.xs = xs;
    this.ys = ys;
    this.width = width;
    this.height = height;
    this.columns = Math.max(1, Math.ceil(width / this.cell));
    this.rows = Math.max(1, Math.ceil(height / this.cell));
    const cells = this.columns * this.rows;
    const cellOf = new Int32Array(count);
    const starts = new Int32Array(cells + 1);
    for (let i = 0; i < count; ++i) {
      const c = this.cellAt(xs[i], ys[i]);
      cellOf[i] = c;
      if (c >= 0) ++starts[c + 1];
    }
    for (let c = 0; c < cells; ++c) starts[c + 1] += starts[c];
    const fill = starts.slice(0, cells);
    const items = new Int32Array(starts[cells]);
    for (let i = 0; i < count; ++i) {
      if (cellOf[i] >= 0) items[fill[cellOf[i]]++] = i;
    }
    this.starts = starts;
    this.items = items;
  }

  cellAt(x, y) {
    if (!(x >= 0 && y >= 0 && x < this.width && y < this.height)) return -1;
    return Math.floor(y / this.cell) * this.columns + Math.floor(x / this.cell);
  }

  // The point nearest to (x, y) within `radius` pixels (at most one cell), the one drawn last
  // among equals; -1 when there is none.
  nearest(x, y, radius) {
    const reach = Math.min(radius, this.cell);
    let best = -1;
    let bestDistance = reach * reach;
    const column = Math.floor(x / this.cell);
    const row = Math.floor(y / this.cell);
    for (let r = Math.max(0, row - 1); r <= Math.min(this.rows - 1, row + 1); ++r) {
      for (let c = Math.max(0, column - 1); c <= Math.min(this.columns - 1, column + 1); ++c) {
        const cell = r * this.columns + c;
        for (let k = this.starts[cell]; k < this.starts[cell + 1]; ++k) {
          const i = this.items[k];
          const dx = this.xs[i] - x;
          const dy = this.ys[i] - y;
          const d = dx * dx + dy * dy;
          if (d < bestDistance || (d === bestDistance && i > best)) {
            bestDistance = d;
            best = i;
          }
        }
      }
    }
    return best;
  }
}

// Positions ({lat, lon, time, tail, flight, ...}) laid out for drawing: in track order (by
// `trackKey`, each track in time order), their Mercator coordinates at zoom 0, where each track
// ends, and the latest position of each.
export function layoutTracks(positions, trackKey) {
  const groups = new Map();
  for (const p of positions) {
    const key = trackKey(p);
    const group = groups.get(key);
    if (group) group.push(p);
    else groups.set(key, [p]);
  }
  const count = positions.length;
  const points = new Array(count);
  const x = new Float64Array(count);
  const y = new Float64Array(count);
  const trackEnds = new Int32Array(groups.size);
  let n = 0;
  let t = 0;
  for (const group of groups.values()) {
    group.sort((a, b) => a.time - b.time);
    for (const p of group) {
      points[n] = p;
      x[n] = mercatorX(p.lon);
      y[n] = mercatorY(p.lat);
      ++n;
    }
    trackEnds[t++] = n;
  }
  const latest = trackEnds.map((end) => end - 1);
  return { points, x, y, trackEnds, latest };
}

// A track's step from one position to the next crosses the antimeridian when the longitudes lie
// more than half the world apart: it is not drawn across the whole map.
const crossesAntimeridian = (x0, x1) => Math.abs(x1 - x0) > kWorldPixels / 2;

// The Leaflet layer (of the page's Leaflet, L) showing `layout`: tracks and positions in
// trackColour, the latest ones in latestColour; describe(p) gives a position's tooltip, open(p)
// is called on a click.
export function positionLayer(L, layout, { trackColour, latestColour, describe, open }) {
  const kPadding = 0.1; // of the view on each side, drawn ahead for panning
  const kDotRadius = 2;
  const kLatestRadius = 6;
  const kPickPixels = 7;
  const kTrackOpacity = 170; // of 255
  const kDotOpacity = 220;
  const count = layout.points.length;
  const Layer = L.Layer.extend({
    onAdd(map) {
      this.map = map;
      if (!map.getPane('zarvexPositions')) {
        // Above the reference layers (overlay pane, 400), below Leaflet's markers and tooltips.
        map.createPane('zarvexPositions').style.zIndex = '450';
      }
      this.canvas = L.DomUtil.create('canvas', 'leaflet-zoom-hide', map.getPane('zarvexPositions'));
      this.canvas.style.pointerEvents = 'none';
      this.xs = new Float32Array(count);
      this.ys = new Float32Array(count);
      this.latestXs = new Float32Array(layout.latest.length);
      this.latestYs = new Float32Array(layout.latest.length);
      this.dots = new PointGrid();
      this.rings = new PointGrid();
      this.raster = new AlphaRaster();
      this.trackRgb = rgbOf(trackColour);
      this.latestRgb = rgbOf(latestColour);
      this.tooltip = L.tooltip({ direction: 'top', offset: [0, -kLatestRadius] });
      this.draw();
    },
    onRemove(map) {
      map.closeTooltip(this.tooltip);
      map.getContainer().style.cursor = '';
      this.canvas.remove();
    },
    getEvents() {
      return { moveend: this.draw, viewreset: this.draw, resize: this.draw, mousemove: this.hover, click: this.pick };
    },
    draw() {
      const map = this.map;
      const size = map.getSize();
      const pad = size.multiplyBy(kPadding).round();
      const width = size.x + 2 * pad.x;
      const height = size.y + 2 * pad.y;
      // The canvas's corner in layer pixels; a point's canvas pixel is its world pixel at this
      // zoom less the map's pixel origin and this corner.
      this.corner = map.containerPointToLayerPoint([-pad.x, -pad.y]).round();
      L.DomUtil.setPosition(this.canvas, this.corner);
      const ratio = Math.min(2, window.devicePixelRatio || 1);
      // (A canvas is cleared whenever its size is set, even to the same; the picture below covers
      // all of it.)
      if (this.canvas.width !== Math.round(width * ratio)) this.canvas.width = Math.round(width * ratio);
      if (this.canvas.height !== Math.round(height * ratio)) this.canvas.height = Math.round(height * ratio);
      this.canvas.style.width = `${width}px`;
      this.canvas.style.height = `${height}px`;
      const scale = 2 ** map.getZoom();
      const origin = map.getPixelOrigin().add(this.corner);
      const { x, y, trackEnds, latest } = layout;
      for (let i = 0; i < count; ++i) {
        this.xs[i] = x[i] * scale - origin.x;
        this.ys[i] = y[i] * scale - origin.y;
      }
      for (let t = 0; t < latest.length; ++t) {
        this.latestXs[t] = this.xs[latest[t]];
        this.latestYs[t] = this.ys[latest[t]];
      }
      this.dots.build(this.xs, this.ys, count, width, height);
      this.rings.build(this.latestXs, this.latestYs, latest.length, width, height);

      // Tracks and positions in one colour, rasterised here (see AlphaRaster) at the screen's
      // resolution, at most two device pixels to a CSS pixel.
      const g = this.canvas.getContext('2d');
      const r = this.raster;
      r.reset(this.canvas.width, this.canvas.height, this.trackRgb, (w, h) => g.createImageData(w, h));
      let start = 0;
      for (const end of trackEnds) {
        for (let i = start + 1; i < end; ++i) {
          if (!crossesAntimeridian(x[i - 1], x[i])) {
            r.line(this.xs[i - 1] * ratio, this.ys[i - 1] * ratio, this.xs[i] * ratio, this.ys[i] * ratio, kTrackOpacity);
          }
        }
        start = end;
      }
      for (let i = 0; i < count; ++i) r.square(this.xs[i] * ratio, this.ys[i] * ratio, kDotRadius * ratio, kDotOpacity);
      // The latest position of each track: a ring over the rest.
      const side = Math.ceil((2 * kLatestRadius + 4) * ratio);
      if (this.ring?.side !== side) this.ring = { side, mask: ringMask(kLatestRadius * ratio, 2 * ratio, side) };
      for (let t = 0; t < latest.length; ++t) {
        r.stamp(this.ring.mask, side, Math.round(this.latestXs[t] * ratio - side / 2),
          Math.round(this.latestYs[t] * ratio - side / 2), this.latestRgb);
      }
      g.putImageData(r.image, 0, 0);
    },
    // The position under the pointer: a latest one first (drawn on top and larger), else any.
    at(e) {
      const px = e.layerPoint.x - this.corner.x;
      const py = e.layerPoint.y - this.corner.y;
      const t = this.rings.nearest(px, py, kLatestRadius + 2);
      if (t >= 0) return layout.points[layout.latest[t]];
      const i = this.dots.nearest(px, py, kPickPixels);
      return i >= 0 ? layout.points[i] : null;
    },
    hover(e) {
      const p = this.at(e);
      this.map.getContainer().style.cursor = p ? 'pointer' : '';
      if (!p) {
        this.map.closeTooltip(this.tooltip);
        return;
      }
      this.tooltip.setLatLng([p.lat, p.lon]).setContent(describe(p));
      this.map.openTooltip(this.tooltip);
    },
    pick(e) {
      const p = this.at(e);
      if (p) open(p);
    },
  });
  return new Layer();
}
