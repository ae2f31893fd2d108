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

// A "Log out" button in the header, once, when the station asks for a password.
function offerLogout() {
  if (document.getElementById('logout')) return;
  const button = document.createElement('button');
  button.id = 'logout';
  button.type = 'button';
  button.textContent = 'Log out';
  button.addEventListener('click', async () => {
    await api.logout().catch(() => {});
    location.assign('/login');
  });
  document.querySelector('.top').append(button);
}

// /api/status: {card_connected, messages_today, outputs_failing: [{output, where, reason, missed}],
// login_required}.
export function showStatus(s) {
  if (!s) return;
  if (s.login_required) offerLogout();
  const connected = Boolean(s.card_connected);
  setPill('status-card', connected ? 'Card: connected' : 'Card: not connected', connected ? 'good' : 'bad');
  setPill('status-today', `Today: ${formatCount(Number(s.messages_today))} messages`, '');
  const failing = s.outputs_failing ?? [];
  if (failing.length === 0) {
    setPill('status-outputs', 'Outputs: all working', 'good');
  } else {
    const text = failing.map((o) => `${o.output} failing${o.where ? ` (${o.where})` : ''}: ${o.reason || 'no reason given'}` +
      (o.missed ? `, ${formatCount(Number(o.missed))} missed` : '')).join('; ');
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
