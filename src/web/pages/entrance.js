'use strict';
// The door sign for one zone (?zone=ID or ?zone=name). Green with an arrow while the
// zone takes visitors, red with a stop hand when it is full, grey with a question
// mark when the figures cannot be trusted: no data for the zone, the logger not
// answering, or the monitor silent for two checks. Never an old green.
(() => {
  const CHECK_MS = 3000;
  const wanted = (new URLSearchParams(location.search).get('zone') || '').trim();
  let lastAnswer = 0;

  function findZone(zones) {
    const byId = zones.find((z) => String(z.id) === wanted);
    if (byId) return byId;
    const name = wanted.toLowerCase();
    return zones.find((z) => String(z.name).toLowerCase() === name) || null;
  }

  function show(kind, word, detail, zoneName) {
    document.body.className = 'sign sign-' + kind;
    siteplan.setText('word', word);
    siteplan.setText('detail', detail);
    siteplan.setText('zone', zoneName);
  }

  function showStatus(status) {
    const zone = findZone(status.zones || []);
    if (!zone) {
      show('staff', siteplan.text('askStaff'), siteplan.text('noZone', { zone: wanted }), '');
      return;
    }
    if (!status.loggerAnswered || zone.state === 'No data' || zone.total === null) {
      show('staff', siteplan.text('askStaff'), '', zone.name);
      return;
    }
    if (zone.state === 'Full') {
      show('stop', siteplan.text('pleaseWait'), siteplan.text('full'), zone.name);
      return;
    }
    const fullAt = zone.levels ? zone.levels.fullAt : null;
    let detail;
    if (fullAt === null || fullAt === undefined) {
      detail = siteplan.text('inside', { n: zone.total });
    } else {
      const left = Math.max(0, fullAt - zone.total);
      detail = left === 1 ? siteplan.text('placeLeft') : siteplan.text('placesLeft', { n: left });
    }
    show('go', siteplan.text('welcome'), detail, zone.name);
  }

  async function check() {
    const status = await siteplan.status(CHECK_MS);
    if (status) {
      lastAnswer = Date.now();
      showStatus(status);
    } else if (Date.now() - lastAnswer >= 2 * CHECK_MS) {
      show('staff', siteplan.text('askStaff'), '', '');
    }
    setTimeout(check, CHECK_MS);
  }

  siteplan.loadTexts().then(() => {
    show('staff', siteplan.text('askStaff'), '', '');
    check();
  });
})();
