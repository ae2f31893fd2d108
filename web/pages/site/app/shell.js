// What every page has: the navigation with the current page marked and the status strip (card
// connection, messages today, failing outputs with their reasons), refreshed every 5 s.
import * as api from './api.js';
import { formatCount } from './format.js';

export function markCurrentPage(page) {
  for (const a of document.querySelectorAll('#nav a')) {
    if (a.dataset.page === page) a.setAttribute('aria-current', 'page');
    else a.removeAttribute('aria-current');
  }
}

function setPill(id, text, state, title = '') {
  const pill = document.getElementById(id);
  pill.textContent = text;
  pill.title = title;
  pill.classList.toggle('bad', state === 'bad');
  pill.classList.toggle('good', state === 'good');
}

export function showStatus(s) {
  if (!s) return;
  const connected = s.card?.connected ?? s.connected;
  setPill('status-card', connected ? 'Card: connected' : 'Card: not connected', connected ? 'good' : 'bad',
    s.card?.state ?? '');
  setPill('status-today', `Today: ${formatCount(s.messages_today ?? s.today?.messages)} messages`, '');
  const failing = (s.outputs ?? []).filter((o) => o.failing ?? (o.state === 'failing'));
  if (failing.length === 0) {
    setPill('status-outputs', 'Outputs: all working', 'good');
  } else {
    const text = failing.map((o) => `${o.name} failing: ${o.reason ?? 'no reason given'}` +
      (o.missed ? ` (${formatCount(o.missed)} missed)` : '')).join('; ');
    setPill('status-outputs', `Outputs: ${text}`, 'bad', text);
  }
}

export function startStatusStrip() {
  let timer;
  const refresh = async () => {
    try {
      showStatus(await api.status());
    } catch (e) {
      if (e.status !== 401) setPill('status-card', 'Station: not reachable', 'bad', e.message);
    }
    timer = setTimeout(refresh, 5000);
  };
  refresh();
  return () => clearTimeout(timer);
}
