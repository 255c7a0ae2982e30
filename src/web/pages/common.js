'use strict';
// What both pages share: the texts, fetching the status document, and placing texts
// into the page as text (a name is never read as markup).
const siteplan = (() => {
  const defaults = {};
  let texts = defaults;

  function fill(template, values) {
    return template.replace(/\{(\w+)\}/g, (whole, key) =>
      Object.prototype.hasOwnProperty.call(values, key) ? String(values[key]) : whole);
  }

  function text(key, values) {
    const template = typeof texts[key] === 'string' ? texts[key] : key;
    return fill(template, values || {});
  }

  function stateText(state) {
    return (texts.states && texts.states[state]) || state;
  }

  async function loadTexts() {
    try {
      const reply = await fetch('/static/text.json', { cache: 'no-store', credentials: 'same-origin' });
      if (reply.ok) texts = await reply.json();
    } catch (e) {
      // the keys themselves stand in
    }
  }

  // The status document, or null when the monitor did not answer in time.
  async function status(timeoutMs) {
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), timeoutMs);
    try {
      const reply = await fetch('/api/v1/status', { cache: 'no-store', credentials: 'same-origin', signal: abort.signal });
      return reply.ok ? await reply.json() : null;
    } catch (e) {
      return null;
    } finally {
      clearTimeout(timer);
    }
  }

  function setText(id, value) {
    document.getElementById(id).textContent = value;
  }

  function localTime(iso) {
    const at = new Date(iso);
    return isNaN(at) ? iso : at.toLocaleString();
  }

  return { text, stateText, loadTexts, status, setText, localTime };
})();
