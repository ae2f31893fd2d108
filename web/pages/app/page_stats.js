// Statistics: messages per hour or day by label, frequency or station; accepted against rejected;
// the signal level histogram; what each output missed. Every chart shows its numbers on hover and
// has a table view (/stats?by=label&bucket=hour&days=2&view=table).
import * as api from './api.js';
import { barChart } from './charts.js';
import { el, formatCount, utcText } from './format.js';

const kBy = { label: 'Label', freq: 'Frequency', station: 'Station' };
const kBuckets = { hour: 'Hour', day: 'Day' };
const kDays = [1, 2, 7, 30, 90, 365];
const kTopKeys = 9; // the rest summed as "other"


// Per output, from the Prometheus text of /metrics: [{name, missed, delivered, failing}].
export function outputsOf(metricsText) {
  const outputs = new Map();
  const get = (name) => outputs.get(name) ?? outputs.set(name, { name, missed: 0, delivered: 0, failing: false }).get(name);
  const re = /^zarvex_output_(messages_total|failing)\{output="((?:[^"\\]|\\.)*)"(?:,outcome="(\w+)")?\} (\d+)/gm;
  for (const [, metric, rawName, outcome, value] of String(metricsText ?? '').matchAll(re)) {
    const o = get(rawName.replace(/\\(.)/g, (m, c) => (c === 'n' ? '\n' : c)));
    if (metric === 'failing') o.failing = value === '1';
    else if (outcome === 'missed') o.missed = Number(value);
    else if (outcome === 'delivered') o.delivered = Number(value);
  }
  return [...outputs.values()];
}

// The answer's rows ({time: bucket start in ms, key, accepted, rejected}) as a matrix: buckets
// along one side, keys (the busiest first, the rest as "other") along the other.
export function pivot(rows, bucketMs, fromMs, toMs) {
  const totals = new Map();
  for (const r of rows) totals.set(r.key ?? '', (totals.get(r.key ?? '') ?? 0) + Number(r.accepted ?? 0));
  const ranked = [...totals.entries()].sort((a, b) => b[1] - a[1]).map(([k]) => k);
  const keys = ranked.slice(0, kTopKeys);
  const other = ranked.length > kTopKeys;
  const start = Math.floor(fromMs / bucketMs) * bucketMs;
  const buckets = [];
  for (let t = start; t < toMs; t += bucketMs) buckets.push(t);
  const index = new Map(buckets.map((t, i) => [t, i]));
  const series = keys.map((k) => ({ name: k || 'all', values: buckets.map(() => 0) }));
  if (other) series.push({ name: 'other', values: buckets.map(() => 0) });
  const accepted = buckets.map(() => 0);
  const rejected = buckets.map(() => 0);
  for (const r of rows) {
    const i = index.get(Math.floor(Number(r.time) / bucketMs) * bucketMs);
    if (i === undefined) continue;
    const n = Number(r.accepted ?? 0);
    const k = keys.indexOf(r.key ?? '');
    series[k >= 0 ? k : series.length - 1].values[i] += n;
    accepted[i] += n;
    rejected[i] += Number(r.rejected ?? 0);
  }
  return { buckets, series, accepted, rejected };
}

function table(caption, head, rows) {
  return el('div', { class: 'table-wrap' }, el('table', {},
    el('caption', { class: 'muted', text: caption }),
    el('thead', {}, el('tr', {}, ...head.map((h) => el('th', { scope: 'col', text: h })))),
    el('tbody', {}, ...rows.map((r) => el('tr', {}, ...r.map((v, i) => (i === 0 ? el('th', { scope: 'row', text: v }) : el('td', { text: v }))))))));
}

export async function render(main) {
  const params = new URLSearchParams(location.search);
  const by = kBy[params.get('by')] ? params.get('by') : 'label';
  const bucket = kBuckets[params.get('bucket')] ? params.get('bucket') : 'hour';
  const days = kDays.includes(Number(params.get('days'))) ? Number(params.get('days')) : (bucket === 'hour' ? 2 : 30);
  const asTable = params.get('view') === 'table';

  const select = (name, options, value) => el('select', { name },
    ...Object.entries(options).map(([k, v]) => el('option', { value: k, selected: String(k) === String(value), text: v })));
  const form = el('form', { class: 'bar', 'aria-label': 'Choose the statistics' },
    el('label', { class: 'field' }, 'By', select('by', kBy, by)),
    el('label', { class: 'field' }, 'Per', select('bucket', kBuckets, bucket)),
    el('label', { class: 'field' }, 'Last', select('days', Object.fromEntries(kDays.map((d) => [d, `${d} days`])), days)),
    el('label', { class: 'field' }, 'Show', select('view', { chart: 'Charts', table: 'Tables' }, asTable ? 'table' : 'chart')));
  form.addEventListener('change', () => {
    const q = new URLSearchParams(new FormData(form));
    location.assign(`/stats?${q}`);
  });
  main.append(el('h1', { text: 'Statistics' }), form);

  const toMs = Date.now();
  const fromMs = toMs - days * 86400000;
  const bucketMs = bucket === 'hour' ? 3600000 : 86400000;
  const data = await api.stats({ from: Math.floor(fromMs / 1000), to: Math.ceil(toMs / 1000), bucket, by });
  const totals = await api.stats({ from: Math.floor(fromMs / 1000), to: Math.ceil(toMs / 1000), bucket });
  const m = pivot(api.listOf(data, 'rows'), bucketMs, fromMs, toMs);
  const t = pivot(api.listOf(totals, 'rows'), bucketMs, fromMs, toMs);
  const levels = api.listOf(data, 'levels').concat(api.listOf(totals, 'levels'));
  const levelMap = new Map();
  for (const l of levels) levelMap.set(Number(l.level), Math.max(levelMap.get(Number(l.level)) ?? 0, Number(l.count)));
  const levelRows = [...levelMap.entries()].sort((a, b) => a[0] - b[0]);
  const axis = m.buckets.map((b) => (bucket === 'hour' ? utcText(b).slice(5, 16) : utcText(b).slice(0, 10)));

  let outputs = [];
  try {
    outputs = outputsOf(await api.metrics());
  } catch {
    // The chart and the table are then empty.
  }

  const sections = [];
  const section = (title, id, chart, tableView) => {
    const box = el('section', { class: 'card', id });
    box.append(el('h2', { text: title }));
    if (asTable) box.append(tableView);
    else {
      const canvas = el('canvas', { role: 'img', 'aria-label': title });
      box.append(el('div', { class: 'chart-box' }, canvas));
      sections.push(() => chart(canvas));
    }
    return box;
  };
  const grid = el('div', { class: 'grid2' });
  grid.append(
    section(`Messages per ${bucket} by ${kBy[by].toLowerCase()}`, 'stats-by',
      (c) => barChart(c, axis, m.series, { stacked: true }),
      table(`Accepted messages per ${bucket} (UTC)`, [`${kBuckets[bucket]} (UTC)`, ...m.series.map((s) => s.name)],
        m.buckets.map((b, i) => [axis[i], ...m.series.map((s) => formatCount(s.values[i]))]).filter((r, i) => m.series.some((s) => s.values[i])))),
    section('Accepted and rejected', 'stats-accepted',
      (c) => barChart(c, axis, [{ name: 'accepted', values: t.accepted }, { name: 'rejected', values: t.rejected }], { stacked: true }),
      table('Accepted and rejected texts', [`${kBuckets[bucket]} (UTC)`, 'accepted', 'rejected'],
        t.buckets.map((b, i) => [axis[i], formatCount(t.accepted[i]), formatCount(t.rejected[i])]).filter((r, i) => t.accepted[i] || t.rejected[i]))),
    section('Signal level', 'stats-levels',
      (c) => barChart(c, levelRows.map(([l]) => String(l)), [{ name: 'messages', values: levelRows.map(([, n]) => n) }]),
      table('Messages per signal level', ['level', 'messages'], levelRows.map(([l, n]) => [String(l), formatCount(n)]))),
    section('Missed per output', 'stats-outputs',
      (c) => barChart(c, outputs.map((o) => o.name), [{ name: 'missed', values: outputs.map((o) => Number(o.missed ?? 0)) }]),
      table('Messages each output delivered and missed since the start', ['output', 'state', 'delivered', 'missed'],
        outputs.map((o) => [o.name, o.failing ? 'failing' : 'working', formatCount(o.delivered), formatCount(o.missed)]))),
  );
  main.append(grid);
  for (const draw of sections) await draw();
}
