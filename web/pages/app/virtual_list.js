// A list that draws only the rows in view, so that tens of thousands of messages scroll smoothly:
// a spacer gives the scroll height, a small pool of row elements is moved into place on each
// frame that needs it. Rows are all of one height (the CSS --row).

export class VirtualList {
  // fill(row, item, index): draws item into a pooled row element; open(item): Enter or click.
  constructor(viewport, { fill, open }) {
    this.viewport = viewport;
    this.fill = fill;
    this.open = open;
    this.items = { length: 0, at: () => undefined };
    this.pool = [];
    this.spacer = document.createElement('div');
    this.spacer.className = 'spacer';
    viewport.append(this.spacer);
    viewport.setAttribute('role', 'list');
    this.measure();
    viewport.addEventListener('scroll', () => this.schedule());
    window.addEventListener('resize', () => {
      this.measure();
      this.schedule();
    });
    viewport.addEventListener('click', (e) => {
      const row = e.target.closest('.msg-row');
      if (row) this.open(this.items.at(Number(row.dataset.index)));
    });
    viewport.addEventListener('keydown', (e) => this.key(e));
  }

  measure() {
    const probe = document.createElement('div');
    probe.className = 'msg-row';
    probe.style.visibility = 'hidden';
    this.viewport.append(probe);
    this.rowHeight = probe.getBoundingClientRect().height || 32;
    probe.remove();
  }

  // Replaces the items: any object with `length` and `at(index)` (index 0 drawn at the top).
  setItems(items) {
    this.items = items;
    this.invalidate();
  }

  // Items were put in front of the list: a reader scrolled down keeps the rows he looks at. The
  // rows already drawn keep their element and only move.
  prepended(count) {
    if (this.viewport.scrollTop > 0) this.viewport.scrollTop += count * this.rowHeight;
    this.schedule();
  }

  // Every row drawn again (the items, a filter or the rows' marks changed).
  invalidate() {
    this.refill = true;
    this.schedule();
  }

  schedule() {
    if (this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.draw();
    });
  }

  draw() {
    const h = this.rowHeight;
    this.spacer.style.height = `${this.items.length * h}px`;
    const first = Math.max(0, Math.floor(this.viewport.scrollTop / h) - 2);
    const count = Math.max(0, Math.min(this.items.length - first, Math.ceil(this.viewport.clientHeight / h) + 5));
    while (this.pool.length < count) {
      const row = document.createElement('div');
      row.setAttribute('role', 'listitem');
      row.tabIndex = 0;
      row.hidden = true;
      this.viewport.append(row);
      this.pool.push(row);
    }
    // Rows that show an item still in view stay as they are; the others are filled anew.
    const shown = new Map();
    if (!this.refill) {
      for (const row of this.pool) if (!row.hidden && row.item) shown.set(row.item, row);
    }
    const kept = new Set();
    const missing = [];
    for (let index = first; index < first + count; ++index) {
      const row = shown.get(this.items.at(index));
      if (row) {
        kept.add(row);
        this.place(row, index);
      } else {
        missing.push(index);
      }
    }
    const free = this.pool.filter((row) => !kept.has(row));
    for (const index of missing) {
      const row = free.pop();
      const item = this.items.at(index);
      this.fill(row, item, index);
      row.item = item;
      row.hidden = false;
      this.place(row, index);
    }
    for (const row of free) {
      row.hidden = true;
      row.item = null;
    }
    this.refill = false;
  }

  place(row, index) {
    row.dataset.index = String(index);
    row.style.transform = `translateY(${index * this.rowHeight}px)`;
  }

  // Up and Down move between rows, Enter opens one, Home and End go to the ends.
  key(e) {
    const row = e.target.closest('.msg-row');
    if (!row) return;
    const index = Number(row.dataset.index);
    let next = index;
    if (e.key === 'Enter') {
      this.open(this.items.at(index));
      e.preventDefault();
      return;
    }
    if (e.key === 'ArrowDown') next = index + 1;
    else if (e.key === 'ArrowUp') next = index - 1;
    else if (e.key === 'Home') next = 0;
    else if (e.key === 'End') next = this.items.length - 1;
    else return;
    e.preventDefault();
    this.focusIndex(Math.max(0, Math.min(this.items.length - 1, next)));
  }

  focusIndex(index) {
    const h = this.rowHeight;
    const top = index * h;
    if (top < this.viewport.scrollTop) this.viewport.scrollTop = top;
    else if (top + h > this.viewport.scrollTop + this.viewport.clientHeight) {
      this.viewport.scrollTop = top + h - this.viewport.clientHeight;
    }
    this.draw();
    this.pool.find((r) => !r.hidden && r.dataset.index === String(index))?.focus({ preventScroll: true });
  }
}
