// The live stream of /api/live: one JSON object per archived message and per alert hit. Reconnects
// by itself (1 s doubling to 30 s) and tells its state to the page.

export class LiveSocket {
  // handlers: {message(m), hit(h), state(connected)}; only the kinds with a handler are asked for.
  constructor(handlers) {
    this.handlers = handlers;
    this.types = ['message', 'alert'].filter((t) => handlers[t === 'alert' ? 'hit' : t]);
    this.delay = 1000;
    this.closed = false;
    this.connect();
  }

  connect() {
    const scheme = location.protocol === 'https:' ? 'wss' : 'ws';
    this.socket = new WebSocket(`${scheme}://${location.host}/api/live`);
    this.socket.addEventListener('open', () => {
      this.delay = 1000;
      this.socket.send(JSON.stringify({ filter: { types: this.types } }));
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
    // {"type":"message", ...the message} and {"type":"alert", id, message_id, time, term, message};
    // the answers to the filter ("filter", "error") need nothing.
    if (data?.type === 'alert') this.handlers.hit?.(data);
    else if (data?.type === 'message') this.handlers.message?.(data);
  }

  close() {
    this.closed = true;
    clearTimeout(this.timer);
    this.socket?.close();
  }
}
