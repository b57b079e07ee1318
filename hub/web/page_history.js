'use strict';
// The page's history parts (hubsql --serve --history): a line chart of the
// longest enqueue wait on each sysplex tile, how long each report row has
// been contended, a timeline of episodes, and a time control that shows the
// whole page as it was at a past snapshot.
(() => {
  const { api, el, svg, refresh } = window.hubPage;
  const $ = id => document.getElementById(id);
  const records = t => t.rows.map(r => Object.fromEntries(t.columns.map((c, i) => [c, r[i]])));
  const trimmed = v => (v == null ? '' : String(v).trim());
  const when = ms => new Date(ms).toISOString().replace('T', ' ').replace(/\.\d+Z$/, ' UTC');
  // The chart's figure: one column of one summary table, as the tile shows it.
  const CHART = { table: 'MPLXENQ', column: 'MAXWAITTM', what: 'Longest enqueue wait' };

  const H = { at: null, snapshots: [], hours: 24, episodes: [] };
  window.hubHistory = {
    // A live route in its past form while a past snapshot is shown.
    route(path) {
      if (H.at === null) return path;
      const [base, query] = path.split('?');
      const past = { '/api/overview': 'overview', '/api/report': 'report', '/api/graph': 'graph', '/api/detail': 'detail' }[base];
      return past ? `/api/history/${past}?snapshot=${H.at}${query ? '&' + query : ''}` : path;
    },
  };

  const style = document.createElement('style');
  style.nonce = document.querySelector('style').nonce;
  style.textContent = `
.spark { display: block; width: 100%; height: 36px; margin-top: .4em; }
.spark polyline { fill: none; stroke: var(--accent, #3b6fd4); stroke-width: 1.5; }
.since { display: block; font-size: .8em; color: var(--muted); }
.history-controls { display: flex; flex-wrap: wrap; gap: .6em 1.2em; align-items: center; margin-bottom: .6em; }
#history-time { width: min(28em, 60vw); }
#timeline { width: 100%; display: block; }
#timeline .bar { fill: var(--accent, #3b6fd4); cursor: pointer; }
#timeline .bar.ring { fill: #c62828; }
#timeline .bar.open { opacity: .75; }
#timeline .bar:focus { outline: none; stroke: var(--focus); stroke-width: 2; }
#timeline text { font-size: 11px; fill: var(--muted); }
body[data-history-at] main { outline: 3px dashed #c77700; outline-offset: 4px; }`;
  document.head.append(style);

  // ---- the section: window, time control, timeline ------------------------------
  const windowSelect = el('select', { id: 'history-window' },
    ...[[1, '1 hour'], [6, '6 hours'], [24, '24 hours'], [72, '3 days'], [168, '7 days']]
      .map(([h, text]) => el('option', { value: String(h), text })));
  windowSelect.value = '24';
  const slider = el('input', { id: 'history-time', type: 'range', min: '0', max: '0', step: '1', value: '0',
    'aria-label': 'Show the page as it was at a snapshot' });
  const atLabel = el('span', { id: 'history-at', 'aria-live': 'polite', text: 'live' });
  const liveButton = el('button', { id: 'history-live', type: 'button', text: 'Live' });
  const timeline = svg('svg', { id: 'timeline', role: 'group', 'aria-label': 'Episodes of contention' });
  const detail = el('div', { id: 'timeline-detail' });
  const section = el('section', { id: 'history', class: 'panel', 'aria-labelledby': 'history-title' },
    el('h2', { id: 'history-title', text: 'Contention over time' }),
    el('div', { class: 'history-controls' },
      el('label', null, 'Window ', windowSelect), el('label', null, 'Show the page at ', slider), atLabel, liveButton),
    timeline, detail);
  $('report').after(section);

  function duration(seconds) {
    const m = Math.floor(seconds / 60);
    if (m < 1) return 'less than a minute';
    if (m < 60) return `${m} min`;
    const h = Math.floor(m / 60);
    if (h < 24) return `${h} h ${m % 60} min`;
    return `${Math.floor(h / 24)} d ${h % 24} h`;
  }

  // A snapshot (the page as it was then), or null: live.
  function show(snap) {
    H.at = snap ? snap.SNAPSHOT : null;
    if (H.at === null) delete document.body.dataset.historyAt;
    else document.body.dataset.historyAt = String(H.at);
    atLabel.textContent = snap ? `as it was at ${snap.TAKEN} (snapshot ${snap.SNAPSHOT})` : 'live';
    refresh();
  }
  slider.addEventListener('change', () => show(H.snapshots[Number(slider.value)] || null));
  liveButton.addEventListener('click', () => { slider.value = slider.max; show(null); });
  windowSelect.addEventListener('change', () => { H.hours = Number(windowSelect.value); loadTimeline(); });

  // ---- the tiles' charts ---------------------------------------------------------
  async function drawCharts() {
    let series;
    try { series = records(await api(`/api/history/series?table=${CHART.table}&column=${CHART.column}&hours=24`)); }
    catch (e) { return; }
    for (const tile of document.querySelectorAll('#tiles .tile')) {
      const points = series.filter(p => trimmed(p.PLXNAME) === tile.dataset.plex && Number.isFinite(Number(p.VALUE)));
      tile.querySelector('.spark')?.remove();
      if (!points.length) continue;
      const t0 = points[0].TAKEN_MS, t1 = Math.max(points[points.length - 1].TAKEN_MS, t0 + 1);
      const top = Math.max(1, ...points.map(p => Number(p.VALUE)));
      const coords = points.map(p => `${((p.TAKEN_MS - t0) / (t1 - t0) * 200).toFixed(1)},${(34 - Number(p.VALUE) / top * 32).toFixed(1)}`);
      const chart = svg('svg', { class: 'spark', viewBox: '0 0 200 36', preserveAspectRatio: 'none', role: 'img',
        'data-points': String(points.length),
        'aria-label': `${CHART.what} over the last 24 hours: at most ${top}, now ${points[points.length - 1].VALUE}` },
      svg('polyline', { points: coords.join(' ') }));
      tile.append(chart);
    }
  }

  // ---- how long each report row has been contended -----------------------------------
  async function markDurations() {
    let open;
    try { open = records(await api(`/api/history/durations?snapshot=${H.at === null ? '' : H.at}`)); }
    catch (e) { return; }
    const since = new Map(open.map(r => [JSON.stringify([r.ENQPLEX, r.MAJORNAME, r.MINORNAME]), r.SECONDS]));
    for (const tr of document.querySelectorAll('#report-body tr.resource')) {
      const key = JSON.stringify(JSON.parse(tr.dataset.key).map(trimmed));
      const cell = tr.children[3];
      cell.querySelector('.since')?.remove();
      if (since.has(key)) cell.append(el('span', { class: 'since', text: `contended for ${duration(since.get(key))}` }));
    }
  }

  // ---- the timeline ------------------------------------------------------------------
  const BAR_H = 14, GAP = 4, LEFT = 4, WIDTH = 1000, AXIS = 18;
  function nearestSnapshot(ms) {
    let best = null;
    for (const s of H.snapshots) if (!best || Math.abs(s.TAKEN_MS - ms) < Math.abs(best.TAKEN_MS - ms)) best = s;
    return best;
  }
  async function openEpisode(e, ms) {
    const snap = nearestSnapshot(Math.min(Math.max(ms, e.FIRST_MS), e.LAST_MS));
    detail.replaceChildren();
    if (!snap) return;
    detail.dataset.snapshot = String(snap.SNAPSHOT);
    if (e.KIND === 'ring') {
      detail.append(el('p', { text: `Deadlock in ${e.ENQPLEX}: ${e.TASKS}, from ${when(e.FIRST_MS)} to ${when(e.LAST_MS)}` +
        ` (snapshot ${snap.SNAPSHOT}, ${snap.TAKEN})` }));
      return;
    }
    detail.append(el('p', { text: `${e.ENQPLEX} ${e.MAJORNAME} ${e.MINORNAME} at ${snap.TAKEN} (snapshot ${snap.SNAPSHOT})` }));
    let rows;
    try {
      const q = new URLSearchParams({ snapshot: snap.SNAPSHOT, enqplex: e.ENQPLEX, major: e.MAJORNAME, minor: e.MINORNAME });
      rows = records(await api('/api/history/detail?' + q));
    } catch (err) { detail.append(el('p', { class: 'empty', text: err.message })); return; }
    if (!rows.length) { detail.append(el('p', { class: 'empty', text: 'Not contended at that snapshot.' })); return; }
    const body = el('tbody');
    for (const r of rows) {
      const waits = Number(r.TRUEOWNER) === 64;
      body.append(el('tr', { class: 'task' }, el('td', { class: 'name', text: trimmed(waits ? r.WAITINGAS : r.OWNINGAS) }),
        el('td', { text: waits ? 'waiter' : Number(r.TRUEOWNER) === 128 ? 'true owner' : 'holder (not the true owner)' }),
        el('td', { text: trimmed(r.SYSNAME) }), el('td', { class: 'num', text: waits ? r.WAITTIME : '' })));
    }
    detail.append(el('table', { class: 'data' }, el('thead', null, el('tr', null,
      ...['Job', 'Role', 'System', 'Wait (s)'].map(h => el('th', { text: h })))), body));
  }
  function drawTimeline() {
    const last = H.snapshots.length ? H.snapshots[H.snapshots.length - 1].TAKEN_MS : Date.now();
    const from = last - H.hours * 3600000, span = Math.max(1, last - from);
    const x = ms => LEFT + (Math.min(Math.max(ms, from), last) - from) / span * (WIDTH - 2 * LEFT);
    const height = AXIS + Math.max(1, H.episodes.length) * (BAR_H + GAP);
    timeline.setAttribute('viewBox', `0 0 ${WIDTH} ${height}`);
    timeline.replaceChildren(svg('text', { x: LEFT, y: 12 }, when(from)),
      svg('text', { x: WIDTH - LEFT, y: 12, 'text-anchor': 'end' }, when(last)));
    if (!H.episodes.length) timeline.append(svg('text', { x: WIDTH / 2, y: AXIS + 12, 'text-anchor': 'middle' }, 'No contention in this window.'));
    H.episodes.forEach((e, i) => {
      const x0 = x(e.FIRST_MS), x1 = Math.max(x0 + 3, x(e.ENDED_MS || e.LAST_MS));
      const name = e.KIND === 'ring' ? `Deadlock ${e.ENQPLEX}: ${e.TASKS}` : `${e.ENQPLEX} ${e.MAJORNAME} ${e.MINORNAME}`;
      const bar = svg('rect', { class: `bar ${e.KIND}${e.STATE === 'open' ? ' open' : ''}`, x: x0.toFixed(1), width: (x1 - x0).toFixed(1),
        y: AXIS + i * (BAR_H + GAP), height: BAR_H, tabindex: '0', role: 'button', 'data-kind': e.KIND, 'data-id': String(e.ID),
        'aria-label': `${name}, ${when(e.FIRST_MS)} to ${e.STATE === 'open' ? 'now' : when(e.ENDED_MS || e.LAST_MS)}` },
      svg('title', null, name));
      bar.addEventListener('click', ev => {
        const box = timeline.getBoundingClientRect();
        const ms = from + ((ev.clientX - box.left) / box.width * WIDTH - LEFT) / (WIDTH - 2 * LEFT) * span;
        openEpisode(e, ms);
      });
      bar.addEventListener('keydown', ev => { if (ev.key === 'Enter' || ev.key === ' ') { ev.preventDefault(); openEpisode(e, e.LAST_MS); } });
      timeline.append(bar);
      // The name beside its bar, on whichever side has room.
      const right = x1 + 6 + 8 * name.length < WIDTH;
      timeline.append(svg('text', { x: right ? x1 + 6 : x0 - 6, y: AXIS + i * (BAR_H + GAP) + BAR_H - 3,
        'text-anchor': right ? 'start' : 'end' }, name));
    });
  }
  async function loadTimeline() {
    try {
      const [snaps, episodes] = await Promise.all([api(`/api/history/snapshots?hours=${H.hours}`), api(`/api/history/episodes?hours=${H.hours}`)]);
      H.snapshots = records(snaps);
      H.episodes = records(episodes);
    } catch (e) { detail.replaceChildren(el('p', { class: 'empty', text: e.message })); return; }
    const live = H.at === null;
    slider.max = String(Math.max(0, H.snapshots.length - 1));
    if (live) slider.value = slider.max;
    drawTimeline();
    section.dataset.loaded = String(Number(section.dataset.loaded || 0) + 1);
  }

  document.addEventListener('hubpage:refreshed', async () => {
    await Promise.all([drawCharts(), markDurations(), H.at === null ? loadTimeline() : null]);
    document.body.dataset.historyDrawn = String(Number(document.body.dataset.historyDrawn || 0) + 1);
  });
})();
