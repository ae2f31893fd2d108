// Alerts: the terms (and the ignore terms that veto a match), the recent hits, and what happens
// on a new hit while the page is open: a browser notification once the user allowed them, and a
// short tone when the sound option is on (kept in this browser).
import * as api from './api.js';
import { el, timeElement, toMillis } from './format.js';
import { LiveSocket } from './live_socket.js';
import { openMessage } from './message_view.js';

const kFields = ['text', 'tail', 'flight', 'address', 'label'];
const kSoundKey = 'zarvex.alertSound';

function beep() {
  const Audio = window.AudioContext ?? window.webkitAudioContext;
  if (!Audio) return;
  const context = new Audio();
  const tone = context.createOscillator();
  const gain = context.createGain();
  tone.frequency.value = 880;
  gain.gain.setValueAtTime(0.2, context.currentTime);
  gain.gain.exponentialRampToValueAtTime(0.001, context.currentTime + 0.4);
  tone.connect(gain).connect(context.destination);
  tone.start();
  tone.stop(context.currentTime + 0.4);
  tone.addEventListener('ended', () => context.close());
}

// A term as one line: "text: MAYDAY", "ignore tail: N1".
const termText = (t) => `${t.ignore ? 'ignore ' : ''}${t.field ?? 'text'}: ${t.value ?? ''}`;

export async function render(main) {
  const termList = el('ul', { class: 'plain', id: 'alert-terms' });
  const hitList = el('ul', { class: 'plain', id: 'alert-hits', 'aria-live': 'polite' });
  const form = el('form', { class: 'bar', id: 'alert-form', 'aria-label': 'Add an alert term' },
    el('label', { class: 'field' }, 'Field', el('select', { name: 'field' }, ...kFields.map((f) => el('option', { value: f, text: f })))),
    el('label', { class: 'field' }, 'Term', el('input', { name: 'value', required: true, maxlength: 256, autocomplete: 'off' })),
    el('label', { class: 'field' }, 'Ignore term', el('input', { name: 'ignore', type: 'checkbox' })),
    el('button', { class: 'primary', type: 'submit', text: 'Add' }));
  const formError = el('p', { class: 'error', 'aria-live': 'assertive' });
  const notify = el('button', { type: 'button', id: 'alert-notify' });
  const sound = el('input', { type: 'checkbox', id: 'alert-sound', checked: localStorage.getItem(kSoundKey) === 'on' });
  main.append(el('h1', { text: 'Alerts' }),
    el('p', { class: 'muted', text: 'Text terms match whole words, case-insensitive; tail, flight, address and label terms match the whole value. A message an ignore term matches raises no hit.' }),
    form, formError,
    el('div', { class: 'grid2' },
      el('section', { class: 'card' }, el('h2', { text: 'Terms' }), termList),
      el('section', { class: 'card' }, el('h2', { text: 'Recent hits' }),
        el('div', { class: 'bar' }, notify, el('label', {}, sound, ' Sound on a hit')), hitList)));

  const showNotifyState = () => {
    const p = 'Notification' in window ? Notification.permission : 'unsupported';
    notify.textContent = p === 'granted' ? 'Browser notifications on' : p === 'denied' ? 'Notifications blocked by the browser'
      : p === 'unsupported' ? 'No notifications in this browser' : 'Allow browser notifications';
    notify.disabled = p !== 'default';
  };
  showNotifyState();
  notify.addEventListener('click', async () => {
    await Notification.requestPermission();
    showNotifyState();
  });
  sound.addEventListener('change', () => localStorage.setItem(kSoundKey, sound.checked ? 'on' : 'off'));

  const drawTerms = async () => {
    const terms = await api.alertTerms();
    termList.textContent = '';
    if (!terms.length) termList.append(el('li', { class: 'muted', text: 'No term yet.' }));
    for (const t of terms) {
      const remove = el('button', { type: 'button', text: 'Remove', 'aria-label': `Remove ${termText(t)}` });
      remove.addEventListener('click', async () => {
        await api.removeAlertTerm(t.id);
        await drawTerms();
      });
      termList.append(el('li', {}, el('span', { text: termText(t) }), remove));
    }
  };

  const hitItem = (h) => {
    const m = h.message ?? {};
    const open = el('button', { type: 'button', text: 'Open' });
    open.addEventListener('click', () => openMessage(h.message ?? h.message_id));
    const item = el('li', { class: 'hit' }, timeElement(toMillis(h.timestamp ?? m.timestamp)),
      el('b', { text: [m.tail, m.flight].filter(Boolean).join(' ') || '—' }),
      el('span', { class: 'muted', text: termText(h.term ?? {}) }),
      el('span', { text: (m.text ?? '').slice(0, 80) }), open);
    item.dataset.messageId = String(h.message_id ?? m.id ?? '');
    return item;
  };
  const hits = await api.alertHits({ limit: 50 });
  if (!hits.length) hitList.append(el('li', { class: 'muted empty', text: 'No hit yet.' }));
  for (const h of hits) hitList.append(hitItem(h));

  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    formError.textContent = '';
    const f = form.elements;
    try {
      await api.addAlertTerm({ field: f.field.value, value: f.value.value.trim(), ignore: f.ignore.checked });
      f.value.value = '';
      await drawTerms();
    } catch (error) {
      formError.textContent = error.message;
    }
  });
  await drawTerms();

  new LiveSocket({
    hit: (h) => {
      hitList.querySelector('.empty')?.remove();
      hitList.prepend(hitItem(h));
      while (hitList.children.length > 200) hitList.lastElementChild.remove();
      const m = h.message ?? {};
      if ('Notification' in window && Notification.permission === 'granted') {
        new Notification(`Zarvex alert: ${termText(h.term ?? {})}`, { body: `${m.tail ?? ''} ${m.flight ?? ''}\n${(m.text ?? '').slice(0, 140)}` });
      }
      if (sound.checked) beep();
    },
  });
}
