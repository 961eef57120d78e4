// The announcement pane, "promo": the server's text, and its media one after the other.

import { byId, h, invoke, listen, start } from './ui.js';

const ROTATION_MS = 8000;
const video = byId('promo-video');
const image = byId('promo-img');

let media = [];
let promoIndex = 0;
let promoLoaded = false;
let promoRotateTimer;

const text = (value) => (value == null ? '' : String(value));
/** "kind", else "type": a payload may come with either. */
const promoKind = (medium) => text(medium.kind || medium.type).toLowerCase();
const isVideo = (medium) => promoKind(medium) === 'video';
const timeText = (stamp) => text(stamp).replace('T', ' ').slice(0, 16);
/** Nothing to render: no object, or one without a single member. */
const isEmpty = (payload) => !payload || typeof payload !== 'object' || Object.keys(payload).length === 0;

function showStatus(status, warn = false) {
  byId('promo-status').textContent = status;
  byId('promo-status').classList.toggle('warn', warn);
}

function promoPause() {
  clearTimeout(promoRotateTimer);
  video.pause();
}

function promoStopVideo() {
  promoPause();
  video.removeAttribute('src');
  video.removeAttribute('poster');
  video.load(); // lets go of the stream
}

function playVideo({ url, poster }) {
  image.removeAttribute('src');
  video.loop = media.length === 1;
  if (poster) video.poster = text(poster);
  else video.removeAttribute('poster');
  // A video that was only paused goes on where it was.
  if (video.getAttribute('src') !== url) video.src = url;
  video.play().catch((error) => error.name !== 'AbortError' && showStatus('点击画面开始播放'));
}

function promoShow(index) {
  promoIndex = ((index % media.length) + media.length) % media.length || 0;
  const medium = media[promoIndex];
  byId('pane-promo').classList.toggle('no-media', !medium);
  byId('promo-stage').classList.toggle('on', Boolean(medium));
  [...byId('promo-list').children].forEach((thumb, at) => thumb.classList.toggle('active', at === promoIndex));
  video.hidden = !medium || !isVideo(medium);
  image.hidden = !medium || isVideo(medium);

  clearTimeout(promoRotateTimer);
  if (!video.hidden) return playVideo(medium);
  promoStopVideo();
  if (medium) image.src = medium.url;
  if (media.length > 1) promoRotateTimer = setTimeout(showNext, ROTATION_MS);
}

function showNext() {
  if (media.length > 1) promoShow(promoIndex + 1);
}

/** Media under "items", or else under "media"; what has no address is left out. */
function mediaOf({ items, media: older }) {
  const list = items || older;
  if (!Array.isArray(list)) return [];
  return list.filter((medium) => medium && typeof medium === 'object' && medium.url)
    .map((medium) => ({ ...medium, url: text(medium.url) }));
}

function promoRender(payload) {
  media = mediaOf(payload);
  byId('promo-msg').textContent = text(payload.message) || '暂无公告';
  const thumb = (medium, at) => h('button', { className: 'promo-thumb small ellipsis', onclick: () => promoShow(at) },
    text(medium.title) || `${isVideo(medium) ? '视频' : '图片'} ${at + 1}`);
  byId('promo-list').replaceChildren(...(media.length > 1 ? media.map(thumb) : []));
  promoShow(0);
}

function originText({ stale, legacy, updated_at: updated, version }) {
  if (stale) return '离线内容（网络不可用）';
  if (legacy) return '当前为旧版促销信息（服务端未升级）';
  if (updated) return `更新于 ${timeText(updated)}`;
  return version ? `版本 ${version}` : '暂无公告';
}

async function loadPromotion(force = false) {
  if (promoLoaded && !force) return;
  showStatus('加载中…');
  try {
    const announcement = await invoke('get_announcement');
    promoLoaded = true;
    promoRender(announcement);
    showStatus(originText(announcement), announcement.stale);
  } catch (error) {
    // What was shown before stays; a pane that never loaded stops saying that it is loading.
    if (!promoLoaded) byId('promo-msg').textContent = '暂无公告';
    showStatus(`加载失败：${error.message ?? error}`, true);
  }
}

function activateTab(id) {
  if (!id) return;
  if (id !== 'promo') promoPause();
  else if (promoLoaded) promoShow(promoIndex);
  else loadPromotion();
}

start(async () => {
  byId('promo-refresh').onclick = () => loadPromotion(true);
  image.onclick = video.onended = showNext;
  video.onclick = () => video.play().catch(() => {});
  document.addEventListener('visibilitychange', () => document.hidden && promoPause());
  listen('login-hidden', promoPause);
  listen('switch-tab', ({ payload }) => activateTab(payload));
  listen('announcement-update', ({ payload }) => {
    if (isEmpty(payload)) return;
    promoLoaded = true;
    promoRender(payload);
    showStatus(payload.updated_at ? `推送更新于 ${timeText(payload.updated_at)}` : '已更新');
  });
  // Where the announcements come from, for the operator who wonders why they are old.
  invoke('get_default_api_url').then((api) => { byId('promo-status').title = `服务器：${api}`; }, () => {});
  // The tab is told once, so a page that is loaded again finds none.
  activateTab(await invoke('get_initial_tab').catch(() => null) ?? 'promo');
});
