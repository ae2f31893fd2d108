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

// The list an answer holds under `key` ({"messages": [...]}); empty when it holds none.
export const listOf = (data, key) => (Array.isArray(data?.[key]) ? data[key] : []);

// One page of messages, newest first: {messages, next} (next: the cursor of the next page, or null).
export async function messages(filters, before, signal) {
  const data = await getJson('/api/messages', { ...filters, before }, signal);
  return { messages: listOf(data, 'messages'), next: data?.next ?? null };
}

export const message = (id) => getJson(`/api/messages/${encodeURIComponent(id)}`);

export async function aircraft(params) {
  return listOf(await getJson('/api/aircraft', params), 'aircraft');
}

export async function aircraftMessages(key, before, limit) {
  const data = await getJson(`/api/aircraft/${encodeURIComponent(key)}/messages`, { before, limit });
  return { messages: listOf(data, 'messages'), next: data?.next ?? null };
}

// The most positions one answer of /api/positions holds.
export const kPositionsPerAnswer = 10000;

// Every decoded position from `fromS` to `toS` (seconds): the range is asked for in slices, and a
// slice whose answer comes back full is asked for again in halves, down to one second. A message
// with its position on a slice's edge is kept once.
export async function positions(fromS, toS, params = {}) {
  const found = new Map();
  const slice = async (from, to) => {
    const list = listOf(await getJson('/api/positions', { ...params, from, to, limit: kPositionsPerAnswer }), 'positions');
    if (list.length >= kPositionsPerAnswer && to - from > 1) {
      const middle = Math.floor((from + to) / 2);
      await Promise.all([slice(from, middle), slice(middle, to)]);
      return;
    }
    for (const p of list) found.set(`${p.id}|${p.lat}|${p.lon}`, p);
  };
  const slices = Math.max(1, Math.min(48, Math.ceil((toS - fromS) / 1800)));
  const step = Math.ceil((toS - fromS) / slices);
  const work = [];
  for (let from = fromS; from < toS; from += step) work.push(slice(from, Math.min(toS, from + step)));
  await Promise.all(work);
  return [...found.values()];
}

export const stats = (params) => getJson('/api/stats', params);

export async function alertTerms() {
  return listOf(await getJson('/api/alerts'), 'terms');
}
export const addAlertTerm = (term) => request('POST', '/api/alerts', { body: term });
export const removeAlertTerm = (id) => request('DELETE', `/api/alerts/${encodeURIComponent(id)}`);
export async function alertHits(params) {
  return listOf(await getJson('/api/alerts/hits', params), 'hits');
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
