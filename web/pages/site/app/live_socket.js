// The live stream of /api/live: one JSON object per archived message and per alert hit. Reconnects
// by itself (1 s doubling to 30 s) and tells its state to the page.

export class LiveSocket {
  // handlers: {message(m), hit(h), state(connected)}
  constructor(handlers) {
    this.handlers = handlers;
    this.delay = 1000;
    this.closed = false;
    this.connect();
  }

  connect() {
    const scheme = location.protocol === 'https:' ? 'wss' : 'ws';
    this.socket = new WebSocket(`${scheme}://${location.host}/api/live`);
    this.socket.addEventListener('open', () => {
      this.delay = 1000;
      this.handlers.state?.(true);
    });
    this.socket.addEventListener('message', (event) => this.dispatch(event.data));
    this.socket.addEventListener('close', () => {
      this.handlers.state?.(false);
      if (this.closed) return;
      this.timer = setTimeout(() => this.connect(), this.delay);
      this.delay = Math.min(this.delay * 2, 30000);
    });
  }

  dispatch(text) {
    let data;
    try {
      data = JSON.parse(text);
    } catch {
      return;
    }
    if (data?.type === 'alert' || data?.type === 'hit') this.handlers.hit?.(data.hit ?? data);
    else if (data?.type === 'message') this.handlers.message?.(data.message ?? data);
    else if (data && !data.type) this.handlers.message?.(data);
  }

  close() {
    this.closed = true;
    clearTimeout(this.timer);
    this.socket?.close();
  }
}
