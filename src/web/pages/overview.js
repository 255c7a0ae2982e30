'use strict';
// Every zone of the location with its total and state, in the window's colours and
// words, fetched again every few seconds without reloading the page.
(() => {
  const CHECK_MS = 5000;

  function stateClass(state) {
    return { 'Nearly full': 'nearly-full', 'Full': 'full', 'No data': 'no-data', 'Open': 'open' }[state] || 'plain';
  }

  function zoneItem(zone) {
    const item = document.createElement('li');
    item.className = 'zone zone-' + stateClass(zone.state);
    const name = document.createElement('span');
    name.className = 'zone-name';
    name.textContent = zone.name;
    const total = document.createElement('span');
    total.className = 'zone-total';
    total.textContent = zone.total === null ? '-' : String(zone.total);
    const state = document.createElement('span');
    state.className = 'zone-state';
    state.textContent = zone.state ? siteplan.stateText(zone.state) : '';
    item.append(name, total, state);
    return item;
  }

  function warn(message) {
    const warning = document.getElementById('warning');
    warning.textContent = message;
    warning.hidden = !message;
  }

  async function check() {
    const status = await siteplan.status(CHECK_MS);
    if (!status) {
      warn(siteplan.text('unreachable'));
    } else {
      warn(status.loggerAnswered ? '' : siteplan.text('loggerSilent'));
      siteplan.setText('location', status.location);
      document.title = status.location || 'Siteplan';
      siteplan.setText('updated', status.lastReading
        ? siteplan.text('lastUpdate', { time: siteplan.localTime(status.lastReading) })
        : siteplan.text('noReading'));
      document.getElementById('zones').replaceChildren(...(status.zones || []).map(zoneItem));
    }
    setTimeout(check, CHECK_MS);
  }

  siteplan.loadTexts().then(check);
})();
