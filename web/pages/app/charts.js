// Charts over Debian's Chart.js (its UMD build, loaded once as a script of our own origin), in
// the page's colours, with the numbers on hover.

let chartJs;
export function loadChartJs() {
  if (!chartJs) {
    chartJs = new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = '/lib/chart.js/chart.min.js';
      script.addEventListener('load', () => resolve(window.Chart));
      script.addEventListener('error', () => reject(new Error('chart library not loaded')));
      document.head.append(script);
    });
  }
  return chartJs;
}

const kPalette = ['#1f77b4', '#ff7f0e', '#2ca02c', '#d62728', '#9467bd', '#8c564b', '#e377c2', '#7f7f7f',
  '#bcbd22', '#17becf'];
export const colour = (i) => kPalette[i % kPalette.length];

// A bar chart: labels along x, one dataset per series ({name, values}); stacked when asked.
export async function barChart(canvas, labels, series, { stacked = false, title = '' } = {}) {
  const Chart = await loadChartJs();
  const style = getComputedStyle(document.documentElement);
  const fg = style.getPropertyValue('--fg').trim();
  const grid = style.getPropertyValue('--line').trim();
  return new Chart(canvas, {
    type: 'bar',
    data: {
      labels,
      datasets: series.map((s, i) => ({ label: s.name, data: s.values, backgroundColor: colour(i) })),
    },
    options: {
      animation: false,
      maintainAspectRatio: false,
      interaction: { mode: 'index', intersect: false },
      plugins: {
        legend: { labels: { color: fg }, display: series.length > 1 },
        title: { display: Boolean(title), text: title, color: fg },
      },
      scales: {
        x: { stacked, ticks: { color: fg, maxRotation: 0, autoSkip: true }, grid: { color: grid } },
        y: { stacked, beginAtZero: true, ticks: { color: fg, precision: 0 }, grid: { color: grid } },
      },
    },
  });
}
