// A picture of many lines and squares in one colour (the ink), made straight into the pixels of an
// ImageData that the canvas then takes at once. Without a graphics card (a small station's
// browser, a phone saving power, headless test browsers) the canvas rasterises each path it is
// given on the main thread, and tens of thousands of them take seconds; here a line costs a step
// per pixel it covers. Lines are antialiased (Xiaolin Wu's method); where the ink's shapes overlap
// the more opaque one shows. Shapes of another colour can be stamped over the ink.

// The span of a line's parameter still inside while clipping (kept here: a line is drawn per step
// of a track, tens of thousands at a time, and allocates nothing).
const kSpan = new Float64Array(2);

// Narrows kSpan by one edge: p is the line's run towards the edge's outside, q the distance of
// its start from the edge (negative outside). False when nothing is left.
function narrow(p, q) {
  if (p === 0) return q >= 0;
  const r = q / p;
  if (p < 0) {
    if (r > kSpan[1]) return false;
    if (r > kSpan[0]) kSpan[0] = r;
  } else {
    if (r < kSpan[0]) return false;
    if (r < kSpan[1]) kSpan[1] = r;
  }
  return true;
}

// A pixel is one 32-bit word of the ImageData's bytes (red, green, blue, opacity) in the machine's
// byte order: where the opacity sits in the word, and a colour without opacity as a word.
const kLittleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
const kAlphaShift = kLittleEndian ? 24 : 0;
const colourWord = ([r, g, b]) => (kLittleEndian ? (b << 16) | (g << 8) | r : (r << 24) | (g << 16) | (b << 8)) >>> 0;

export class AlphaRaster {
  constructor() {
    this.width = 0;
    this.height = 0;
    this.image = null;
    this.words = new Uint32Array(0);
    this.ink = 0;
  }

  // A clear raster of width x height pixels drawing in `ink` ([r, g, b], 0..255); its ImageData
  // is made by `createImageData` (the canvas's own, or a plain object for tests) when the size
  // changes, and kept while it stays.
  reset(width, height, ink, createImageData) {
    width = Math.max(1, Math.floor(width));
    height = Math.max(1, Math.floor(height));
    if (width !== this.width || height !== this.height || !this.image) {
      this.width = width;
      this.height = height;
      this.image = createImageData(width, height);
      this.words = new Uint32Array(this.image.data.buffer, this.image.data.byteOffset, width * height);
    } else {
      this.words.fill(0);
    }
    this.ink = colourWord(ink);
  }

  // The opacity (0..255) of pixel i.
  alphaAt(i) {
    return (this.words[i] >>> kAlphaShift) & 255;
  }

  // Ink of opacity `a` (0..255) at pixel index i, unless the pixel is more opaque already.
  mark(i, a) {
    if (a > ((this.words[i] >>> kAlphaShift) & 255)) this.words[i] = (this.ink | (a << kAlphaShift)) >>> 0;
  }

  // A filled square of side 2r centred on (x, y).
  square(x, y, r, a) {
    const x0 = Math.max(0, Math.round(x - r));
    const x1 = Math.min(this.width, Math.round(x + r));
    const y0 = Math.max(0, Math.round(y - r));
    const y1 = Math.min(this.height, Math.round(y + r));
    for (let row = y0; row < y1; ++row) {
      const base = row * this.width;
      for (let i = base + x0; i < base + x1; ++i) this.mark(i, a);
    }
  }

  // A line one pixel wide from (x0, y0) to (x1, y1) with opacity `a`, cut to the raster first: the
  // ends may lie far outside it (a track at a high zoom).
  line(x0, y0, x1, y1, a) {
    // Liang-Barsky clipping to the raster and a pixel around it: the part of the line inside is
    // the span [t0, t1] of its parameter.
    const dx = x1 - x0;
    const dy = y1 - y0;
    kSpan[0] = 0;
    kSpan[1] = 1;
    if (!(narrow(-dx, x0 + 1) && narrow(dx, this.width - x0) && narrow(-dy, y0 + 1) && narrow(dy, this.height - y0))) {
      return;
    }
    const t0 = kSpan[0];
    const t1 = kSpan[1];
    this.clippedLine(x0 + t0 * dx, y0 + t0 * dy, x0 + t1 * dx, y0 + t1 * dy, a);
  }

  clippedLine(x0, y0, x1, y1, a) {
    // Stepping one pixel along the longer axis, the line covers two pixels across it, shared
    // in proportion to where it passes between them.
    const steep = Math.abs(y1 - y0) > Math.abs(x1 - x0);
    // The ends as (along, across), the first the lower along.
    let u0 = steep ? y0 : x0;
    let v0 = steep ? x0 : y0;
    let u1 = steep ? y1 : x1;
    let v1 = steep ? x1 : y1;
    if (u0 > u1) {
      const u = u0;
      const v = v0;
      u0 = u1;
      v0 = v1;
      u1 = u;
      v1 = v;
    }
    const gradient = u1 === u0 ? 0 : (v1 - v0) / (u1 - u0);
    const start = Math.round(u0);
    const end = Math.round(u1);
    const width = this.width;
    const alongLimit = steep ? this.height : width;
    const acrossLimit = steep ? width : this.height;
    const alongStep = steep ? width : 1;
    const acrossStep = steep ? 1 : width;
    let v = v0 + gradient * (start - u0);
    for (let u = start; u <= end; ++u, v += gradient) {
      if (u < 0 || u >= alongLimit) continue;
      const row = Math.floor(v);
      const f = v - row;
      const base = u * alongStep + row * acrossStep;
      if (row >= 0 && row < acrossLimit) this.mark(base, (a * (1 - f) + 0.5) | 0);
      if (row + 1 >= 0 && row + 1 < acrossLimit) this.mark(base + acrossStep, (a * f + 0.5) | 0);
    }
  }

  // A shape in colour [r, g, b] over what is drawn: `mask` holds its opacities (side x side, row
  // by row), its corner at the whole pixel (x, y).
  stamp(mask, side, x, y, [r, g, b]) {
    const columns = Math.min(side, this.width - x);
    const rows = Math.min(side, this.height - y);
    const data = this.image.data;
    for (let row = Math.max(0, -y); row < rows; ++row) {
      for (let column = Math.max(0, -x); column < columns; ++column) {
        const above = mask[row * side + column];
        if (above === 0) continue;
        // "Source over": the shape's colour and opacity over what lies below.
        const j = 4 * ((y + row) * this.width + x + column);
        const a = above / 255;
        const rest = (data[j + 3] / 255) * (1 - a);
        const total = a + rest;
        data[j] = (r * a + data[j] * rest) / total;
        data[j + 1] = (g * a + data[j + 1] * rest) / total;
        data[j + 2] = (b * a + data[j + 2] * rest) / total;
        data[j + 3] = total * 255;
      }
    }
  }
}

// The opacities of a ring of `radius` pixels: a disc half opaque with an opaque edge `edge`
// pixels wide, antialiased, on a square of side pixels centred on it.
export function ringMask(radius, edge, side) {
  const mask = new Uint8Array(side * side);
  const centre = side / 2;
  const clamp = (v) => Math.max(0, Math.min(1, v));
  for (let row = 0; row < side; ++row) {
    for (let column = 0; column < side; ++column) {
      const d = Math.hypot(column + 0.5 - centre, row + 0.5 - centre);
      const disc = clamp(radius - d + 0.5) * 0.5;
      const ring = clamp(edge / 2 + 0.5 - Math.abs(d - radius));
      mask[row * side + column] = Math.round(255 * Math.max(disc, ring));
    }
  }
  return mask;
}

// A CSS colour ("#1f77b4", "rgb(31 119 180)", a name) as [r, g, b], as the browser computes it.
export function rgbOf(colour) {
  const probe = document.createElement('span');
  probe.style.display = 'none';
  probe.style.color = colour;
  document.body.append(probe);
  const computed = getComputedStyle(probe).color;
  probe.remove();
  const m = /rgba?\(\s*(\d+)[\s,]+(\d+)[\s,]+(\d+)/.exec(computed);
  return m ? [Number(m[1]), Number(m[2]), Number(m[3])] : [0, 0, 0];
}
