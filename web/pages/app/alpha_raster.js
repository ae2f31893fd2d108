// A one-colour drawing of many lines and squares, made in a byte per pixel (its opacity) and
// handed to a canvas as one image. Without a graphics card (a small station's browser, a phone
// saving power, headless test browsers) the canvas rasterises each path it is given on the main
// thread, and tens of thousands of them take seconds; here a line costs a step per pixel it
// covers. Lines are antialiased (Xiaolin Wu's method); where two shapes overlap the more opaque
// one shows.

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

export class AlphaRaster {
  constructor() {
    this.width = 0;
    this.height = 0;
    this.alpha = new Uint8ClampedArray(0);
    this.image = null;
  }

  // A clear raster of width x height pixels (the buffers are kept while the size stays).
  reset(width, height) {
    width = Math.max(1, Math.floor(width));
    height = Math.max(1, Math.floor(height));
    if (width !== this.width || height !== this.height) {
      this.width = width;
      this.height = height;
      this.alpha = new Uint8ClampedArray(width * height);
      this.image = null;
    } else {
      this.alpha.fill(0);
    }
  }

  // Opacity `a` (0..255) at the pixel (x, y), whole numbers; nothing outside the raster.
  plot(x, y, a) {
    if (x < 0 || y < 0 || x >= this.width || y >= this.height) return;
    const i = y * this.width + x;
    if (a > this.alpha[i]) this.alpha[i] = a;
  }

  // A filled square of side 2r centred on (x, y).
  square(x, y, r, a) {
    const x0 = Math.max(0, Math.round(x - r));
    const x1 = Math.min(this.width, Math.round(x + r));
    const y0 = Math.max(0, Math.round(y - r));
    const y1 = Math.min(this.height, Math.round(y + r));
    for (let row = y0; row < y1; ++row) {
      const base = row * this.width;
      for (let i = base + x0; i < base + x1; ++i) {
        if (a > this.alpha[i]) this.alpha[i] = a;
      }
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
    const alpha = this.alpha;
    const width = this.width;
    // Along and across, in the raster's terms.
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
      if (row >= 0 && row < acrossLimit) {
        const near = (a * (1 - f) + 0.5) | 0;
        if (near > alpha[base]) alpha[base] = near;
      }
      if (row + 1 >= 0 && row + 1 < acrossLimit) {
        const far = (a * f + 0.5) | 0;
        if (far > alpha[base + acrossStep]) alpha[base + acrossStep] = far;
      }
    }
  }

  // A shape given as a mask (side x side opacities, row by row) with its corner at the whole
  // pixel (x, y).
  stamp(mask, side, x, y) {
    const columns = Math.min(side, this.width - x);
    const rows = Math.min(side, this.height - y);
    for (let row = Math.max(0, -y); row < rows; ++row) {
      const base = (y + row) * this.width + x;
      for (let column = Math.max(0, -x); column < columns; ++column) {
        const a = mask[row * side + column];
        if (a > this.alpha[base + column]) this.alpha[base + column] = a;
      }
    }
  }

  // The raster as an ImageData in colour [r, g, b] (0..255), with `top` (another raster of the
  // same size in a colour of its own, {raster, rgb}) over it when given; the ImageData is made
  // once per size by `createImageData` (the canvas's own, or a plain object for tests).
  toImageData([r, g, b], createImageData, top = null) {
    if (!this.image) this.image = createImageData(this.width, this.height);
    const data = this.image.data;
    const alpha = this.alpha;
    const over = top?.raster.alpha;
    const [R, G, B] = top?.rgb ?? [0, 0, 0];
    // A pixel of the lower colour alone written as one 32-bit word, in the machine's byte order.
    const words = new Uint32Array(data.buffer, data.byteOffset, alpha.length);
    const littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
    const colour = littleEndian ? (b << 16) | (g << 8) | r : (r << 24) | (g << 16) | (b << 8);
    for (let i = 0, j = 0; i < alpha.length; ++i, j += 4) {
      const below = alpha[i];
      const above = over ? over[i] : 0;
      if (above === 0) {
        words[i] = below === 0 ? 0 : littleEndian ? colour | (below << 24) : colour | below;
      } else {
        // "Source over": the top's colour and opacity over what lies below.
        const a = above / 255;
        const rest = (below / 255) * (1 - a);
        const total = a + rest;
        data[j] = (R * a + r * rest) / total;
        data[j + 1] = (G * a + g * rest) / total;
        data[j + 2] = (B * a + b * rest) / total;
        data[j + 3] = total * 255;
      }
    }
    return this.image;
  }
}

// A CSS colour ("#1f77b4", "rgb(31 119 180)", a name) as [r, g, b], read back through a canvas
// of one pixel, so that whatever the stylesheet says works.
export function rgbOf(colour) {
  const canvas = document.createElement('canvas');
  canvas.width = 1;
  canvas.height = 1;
  const g = canvas.getContext('2d', { willReadFrequently: true });
  g.fillStyle = colour;
  g.fillRect(0, 0, 1, 1);
  const [r, gr, b] = g.getImageData(0, 0, 1, 1).data;
  return [r, gr, b];
}
