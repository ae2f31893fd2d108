// The client of the station's HTTP API: one place that knows the paths, the query parameters and
// the shape of the answers. A 401 sends the browser to the login page, back here afterwards.

export class ApiError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

function query(params) {
  const q = new URLSearchParams();
  for (const [k, v] of Object.entries(params ?? {})) {
    if (v !== undefined && v !== null && v !== '') q.set(k, String(v));
  }
  const text = q.toString();
  return text ? `?${text}` : '';
}

export function loginUrl() {
  const here = location.pathname + location.search;
  return `/login${here && here !== '/login' ? `?next=${encodeURIComponent(here)}` : ''}`;
}

async function request(method, path, { params, body, signal } = {}) {
  const init = { method, credentials: 'same-origin', headers: { Accept: 'application/json' }, signal };
  if (body !== undefined) {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  const response = await fetch(path + query(params), init);
  if (response.status === 401 && !path.startsWith('/api/login')) {
    location.assign(loginUrl());
    throw new ApiError(401, 'login needed');
  }
  const type = response.headers.get('Content-Type') ?? '';
  const data = type.includes('json') ? await response.json().catch(() => null) : await response.text();
  if (!response.ok) {
    const message = (data && typeof data === 'object' && data.error) || `${response.status} ${response.statusText}`;
    throw new ApiError(response.status, message);
  }
  return data;
}

export const getJson = (path, params, signal) => request('GET', path, { params, signal });

// A list out of an answer that wraps it in an object ({"messages": [...]}) or gives it bare.
export function listOf(data, ...keys) {
  if (Array.isArray(data)) return data;
  for (const k of keys) if (data && Array.isArray(data[k])) return data[k];
  return [];
}

// One page of messages, newest first: {messages, next} (next: the cursor of the next page, or null).
export async function messages(filters, before, signal) {
  const data = await getJson('/api/messages', { ...filters, before }, signal);
  return { messages: listOf(data, 'messages', 'items'), next: data?.next ?? null };
}

export const message = (id) => getJson(`/api/messages/${encodeURIComponent(id)}`);

export async function aircraft(params) {
  return listOf(await getJson('/api/aircraft', params), 'aircraft', 'items');
}

export async function aircraftMessages(key, before, limit) {
  const data = await getJson(`/api/aircraft/${encodeURIComponent(key)}/messages`, { before, limit });
  return { messages: listOf(data, 'messages', 'items'), next: data?.next ?? null };
}

export async function positions(params, signal) {
  return listOf(await getJson('/api/positions', params, signal), 'positions', 'items');
}

export const stats = (params) => getJson('/api/stats', params);

export async function alertTerms() {
  return listOf(await getJson('/api/alerts'), 'terms', 'alerts', 'items');
}
export const addAlertTerm = (term) => request('POST', '/api/alerts', { body: term });
export const removeAlertTerm = (id) => request('DELETE', `/api/alerts/${encodeURIComponent(id)}`);
export async function alertHits(params) {
  return listOf(await getJson('/api/alerts/hits', params), 'hits', 'items');
}

export const status = () => getJson('/api/status');
export const metrics = () => getJson('/metrics');
export const login = (password) => request('POST', '/api/login', { body: { password } });
export const logout = () => request('POST', '/api/logout');

// Walks every page of a search, at most `limit` messages in all; onProgress(count) after each page.
export async function allMessages(filters, limit, onProgress) {
  const all = [];
  let before;
  do {
    const page = await messages({ ...filters, limit: Math.min(500, limit - all.length) }, before);
    all.push(...page.messages);
    onProgress?.(all.length);
    before = page.next;
    if (!page.messages.length) break;
  } while (before && all.length < limit);
  return all;
}
