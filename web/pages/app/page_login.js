// Login: the station's password gives a session cookie; afterwards the page asked for.
import * as api from './api.js';
import { el } from './format.js';

// Only a path of this site is followed after the login.
export function nextPage(search) {
  const next = new URLSearchParams(search).get('next') ?? '/';
  return next.startsWith('/') && !next.startsWith('//') ? next : '/';
}

export async function render(main) {
  const input = el('input', { type: 'password', name: 'password', id: 'password', required: true, autocomplete: 'current-password' });
  const message = el('p', { class: 'error', id: 'login-error', role: 'alert' });
  const form = el('form', { class: 'login card', id: 'login-form' },
    el('h1', { text: 'Zarvex station' }),
    el('label', { class: 'field', for: 'password' }, 'Password', input),
    el('button', { class: 'primary', type: 'submit', text: 'Log in' }), message);
  main.append(form);
  input.focus();
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    message.textContent = '';
    try {
      await api.login(input.value);
      location.assign(nextPage(location.search));
    } catch (error) {
      message.textContent = error.status === 401 || error.status === 403 ? 'Wrong password.'
        : error.status === 429 ? 'Too many attempts; wait a minute.' : error.message;
      input.select();
    }
  });
}
