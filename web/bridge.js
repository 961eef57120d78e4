// Runs in every page before the page's own scripts, and defines its one way to the program:
//
//   velka.invoke(command, args)            the command's result, or a rejection with its error text
//   velka.listen(event, handler)           a promise of the function that ends the subscription;
//                                          the handler receives {event, payload}
//   velka.window.close()
//   velka.window.outerPosition()           {x, y} in physical pixels
//   velka.window.innerSize()               {width, height} in physical pixels
//   velka.window.onFocusChanged(handler)   as listen; the payload is true on gaining the focus
(() => {
  'use strict';

  const host = window.chrome?.webview;
  if (!host || window !== window.top) return;

  const calls = new Map();
  const events = new EventTarget();
  // Not from 0, so that a late answer to the page before a reload matches no call of this one.
  let lastId = Date.now();

  function invoke(command, args = {}) {
    return new Promise((resolve, reject) => {
      const id = ++lastId;
      host.postMessage(JSON.stringify({ id, command, args }, wellFormed));
      calls.set(id, { resolve, reject });
    });
  }

  // Half a surrogate pair is not valid JSON text, and the call would never be answered.
  function wellFormed(_key, value) {
    return typeof value === 'string' ? value.replace(/\p{Surrogate}/gu, '\uFFFD') : value;
  }

  async function listen(event, handler) {
    const listener = ({ detail }) => handler(detail);
    events.addEventListener(event, listener);
    return () => events.removeEventListener(event, listener);
  }

  host.addEventListener('message', ({ data }) => {
    if ('event' in data) {
      events.dispatchEvent(new CustomEvent(data.event, { detail: data }));
      return;
    }
    const call = calls.get(data.id);
    calls.delete(data.id);
    if ('error' in data) call?.reject(data.error);
    else call?.resolve(data.result);
  });

  window.velka = Object.freeze({
    invoke,
    listen,
    window: Object.freeze({
      close: () => invoke('window.close'),
      outerPosition: () => invoke('window.outer_position'),
      innerSize: () => invoke('window.inner_size'),
      onFocusChanged: (handler) => listen('window.focus-changed', handler),
    }),
  });
})();
