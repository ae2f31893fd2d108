// Picks the page from the address (every page route is answered with the same document) and
// loads only that page's module.
import { markCurrentPage, startStatusStrip } from './shell.js';
import { loadLabelNames } from './format.js';

const routes = [
  [/^\/$/, 'live', './page_live.js'],
  [/^\/search\/?$/, 'search', './page_search.js'],
  [/^\/aircraft(\/.*)?$/, 'aircraft', './page_aircraft.js'],
  [/^\/map\/?$/, 'map', './page_map.js'],
  [/^\/stats\/?$/, 'stats', './page_stats.js'],
  [/^\/alerts\/?$/, 'alerts', './page_alerts.js'],
  [/^\/login\/?$/, 'login', './page_login.js'],
];

async function start() {
  const main = document.getElementById('main');
  const route = routes.find(([re]) => re.test(location.pathname));
  if (!route) {
    main.append(Object.assign(document.createElement('p'), { textContent: 'No such page.' }));
    return;
  }
  const [, page, module] = route;
  markCurrentPage(page);
  document.body.dataset.page = page;
  if (page !== 'login') startStatusStrip();
  // The page's module and the label names load side by side.
  const [{ render }] = await Promise.all([import(module), loadLabelNames()]);
  await render(main);
  // When the page was complete, for the benchmark: milliseconds since the navigation began.
  document.body.dataset.readyMs = String(Math.round(performance.now()));
  document.body.dataset.ready = 'true';
}

start().catch((e) => {
  const main = document.getElementById('main');
  const p = document.createElement('p');
  p.className = 'error';
  p.textContent = `The page could not start: ${e.message}`;
  main.append(p);
});
