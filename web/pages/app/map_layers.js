// The map's pieces shared by /map and an aircraft's page: Leaflet (Debian's, loaded on demand),
// the offline coastline, border and airport layers made at build time, and the optional tile
// layer of the WebMapTiles setting for stations that have the internet.
import * as api from './api.js';
import { el } from './format.js';

let leaflet;
export async function loadLeaflet() {
  if (!leaflet) {
    document.head.append(el('link', { rel: 'stylesheet', href: '/lib/leaflet/leaflet.css' }));
    leaflet = import('/lib/leaflet/leaflet.esm.min.js');
  }
  return leaflet;
}

const fetchJson = async (path) => {
  const response = await fetch(path);
  if (!response.ok) throw new Error(`${path}: ${response.status}`);
  return response.json();
};

// Coastlines and national borders: [[lon, lat, lon, lat, ...], ...] flattened per line.
function lines(L, flat, style, renderer) {
  const latLngs = flat.map((line) => {
    const points = [];
    for (let i = 0; i + 1 < line.length; i += 2) points.push([line[i + 1], line[i]]);
    return points;
  });
  return L.polyline(latLngs, { ...style, renderer, interactive: false });
}

const themeColour = (name) => getComputedStyle(document.documentElement).getPropertyValue(name).trim();

// A map in `container` with the reference layers; returns {map, L, renderer, control}.
export async function createMap(container, { tiles = '', airports = true } = {}) {
  const L = await loadLeaflet();
  const renderer = L.canvas({ padding: 0.2 });
  const map = L.map(container, { preferCanvas: true, worldCopyJump: true, minZoom: 1, maxZoom: 12 });
  map.attributionControl.setPrefix('');
  map.setView([30, 0], 2);
  const overlays = {};
  const bases = {};
  const world = await fetchJson('/data/coastline.json');
  const outline = L.layerGroup([
    lines(L, world.coast, { color: themeColour('--muted'), weight: 1 }, renderer),
    lines(L, world.borders, { color: themeColour('--line'), weight: 1, dashArray: '3 3' }, renderer),
  ]);
  outline.addTo(map);
  map.attributionControl.addAttribution('Coastlines: GSHHG');
  bases['Coastlines (offline)'] = outline;
  if (tiles) {
    const tileLayer = L.tileLayer(tiles, { maxZoom: 18, attribution: 'Map tiles' });
    bases['Tiles'] = tileLayer;
  }
  if (airports) {
    const table = await fetchJson('/data/airports.json');
    const group = L.layerGroup(table.map(([icao, name, country, lat, lon]) =>
      L.circleMarker([lat, lon], { renderer, radius: 3, weight: 1, color: themeColour('--accent'), fillOpacity: 0.2 })
        .bindTooltip(`${icao} ${name}${country ? `, ${country}` : ''}`)));
    overlays['Airports'] = group;
  }
  const control = L.control.layers(bases, overlays, { collapsed: true }).addTo(map);
  return { map, L, renderer, control, overlays };
}

// The station's map tile URL ("https://tiles.example/{z}/{x}/{y}.png"), when the WebMapTiles
// setting gives one: /api/status carries it as "map_tiles".
export async function tileUrl() {
  try {
    const tiles = (await api.status())?.map_tiles;
    return typeof tiles === 'string' && /^https?:\/\//.test(tiles) ? tiles : '';
  } catch {
    return '';
  }
}

// Many positions as dots on one canvas of their own above the map: Leaflet's own markers cost a
// layer object each, too slow past some thousands. The dots are projected and drawn again when the
// view changes; the pointer finds the nearest dot within a few pixels for its tooltip and click.
export function dotsLayer(L, points, { colour, radius = 2.5, describe, open }) {
  const kPick = 6; // pixels
  return L.Layer.extend({
    onAdd(map) {
      this.map = map;
      this.canvas = L.DomUtil.create('canvas', 'leaflet-zoom-hide');
      this.canvas.style.position = 'absolute';
      this.canvas.style.pointerEvents = 'none';
      this.canvas.style.zIndex = '450';
      map.getContainer().append(this.canvas);
      this.tooltip = L.tooltip({ direction: 'top', offset: [0, -4] });
      this.redraw = () => this.schedule();
      this.pointer = (e) => this.hover(e);
      this.pick = (e) => this.click(e);
      map.on('move zoom resize viewreset', this.redraw);
      map.on('mousemove', this.pointer);
      map.on('click', this.pick);
      this.draw();
    },
    onRemove(map) {
      map.off('move zoom resize viewreset', this.redraw);
      map.off('mousemove', this.pointer);
      map.off('click', this.pick);
      map.closeTooltip(this.tooltip);
      this.canvas.remove();
    },
    schedule() {
      if (this.frame) return;
      this.frame = requestAnimationFrame(() => {
        this.frame = 0;
        this.draw();
      });
    },
    draw() {
      const size = this.map.getSize();
      const ratio = window.devicePixelRatio || 1;
      this.canvas.width = size.x * ratio;
      this.canvas.height = size.y * ratio;
      this.canvas.style.width = `${size.x}px`;
      this.canvas.style.height = `${size.y}px`;
      const g = this.canvas.getContext('2d');
      g.setTransform(ratio, 0, 0, ratio, 0, 0);
      g.fillStyle = colour;
      g.globalAlpha = 0.6;
      // Spherical Mercator as the map projects it (256 pixels for the world at zoom 0), shifted to
      // the container's corner: one multiplication per point instead of Leaflet's objects.
      const world = 256 * 2 ** this.map.getZoom();
      const corner = this.map.getPixelOrigin().add(this.map.containerPointToLayerPoint([0, 0]));
      const kMaxLatitude = 85.0511287798;
      this.xy = new Float32Array(points.length * 2);
      g.beginPath();
      points.forEach((p, i) => {
        const lat = Math.max(-kMaxLatitude, Math.min(kMaxLatitude, p.lat)) * Math.PI / 180;
        const x = (world * (p.lon + 180)) / 360 - corner.x;
        const y = world * (0.5 - Math.log(Math.tan(Math.PI / 4 + lat / 2)) / (2 * Math.PI)) - corner.y;
        this.xy[2 * i] = x;
        this.xy[2 * i + 1] = y;
        if (x < -radius || y < -radius || x > size.x + radius || y > size.y + radius) return;
        g.moveTo(x + radius, y);
        g.arc(x, y, radius, 0, 2 * Math.PI);
      });
      g.fill();
    },
    nearest(containerPoint) {
      let best = -1;
      let bestDistance = kPick * kPick;
      for (let i = 0; i < points.length; ++i) {
        const dx = this.xy[2 * i] - containerPoint.x;
        const dy = this.xy[2 * i + 1] - containerPoint.y;
        const d = dx * dx + dy * dy;
        if (d <= bestDistance) {
          bestDistance = d;
          best = i;
        }
      }
      return best < 0 ? null : points[best];
    },
    hover(e) {
      const p = this.nearest(e.containerPoint);
      if (!p) {
        this.map.closeTooltip(this.tooltip);
        return;
      }
      this.tooltip.setLatLng([p.lat, p.lon]).setContent(describe(p));
      this.map.openTooltip(this.tooltip);
    },
    click(e) {
      const p = this.nearest(e.containerPoint);
      if (p) open(p);
    },
  });
}
