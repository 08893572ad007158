import { beforeEach, describe, expect, it, vi } from 'vitest';

async function freshStore(local = {}) {
  localStorage.clear();
  for (const [key, value] of Object.entries(local)) localStorage.setItem(key, value);
  vi.resetModules();
  return (await import('./uiStore.js')).useUIStore;
}

beforeEach(() => localStorage.clear());

describe('the UI store', () => {
  it.each([
    [{ epgView: 'grid', epgSmarters: true }, { epgView: 'traditional', epgThreeColumn: true }],
    [{ epgView: 'alternate', epgThreeColumn: false, epgSmarters: true }, { epgView: 'alternate', epgThreeColumn: false }],
    [{ epgThreeColumn: 'yes' }, { epgView: 'traditional', epgThreeColumn: false }],
  ])('reads the guide layout from mirror %j', async (mirror, expected) => {
    const store = await freshStore({ 'app-settings': JSON.stringify(mirror) });
    expect(store.getState()).toMatchObject(expected);
  });

  it('starts from its own local storage keys', async () => {
    const store = await freshStore({ stremioPosterSize: '180', nuvioPosterSize: 'big', sidebar_drag_hotkey: 'Alt', 'app-settings': '{bad' });
    expect(store.getState()).toMatchObject({
      stremioPosterSize: 180, nuvioPosterSize: 150, sidebarDragHotkey: 'Alt', epgView: 'traditional',
    });
  });

  it('writes the guide layout into the mirror, keeping its other keys', async () => {
    const store = await freshStore({ 'app-settings': JSON.stringify({ theme: 'light' }) });
    store.getState().setEpgView('alternate');
    store.getState().setEpgThreeColumn(true);
    store.getState().setStremioPosterSize(210);
    expect(JSON.parse(localStorage.getItem('app-settings'))).toEqual({ theme: 'light', epgView: 'alternate', epgThreeColumn: true });
    expect(localStorage.getItem('stremioPosterSize')).toBe('210');
  });

  it('navigates the Stremio browser as a stack', async () => {
    const store = await freshStore();
    const state = () => store.getState();
    state().stremioGoBack();
    expect(state().stremioHistory).toEqual([{ view: 'home' }]);
    state().stremioNavigate({ view: 'detail', meta: { id: 'tt1' } });
    state().stremioNavigate({ view: 'person', personId: 7 });
    expect(state()).toMatchObject({ stremioView: 'person', stremioActiveMeta: null, stremioActivePersonId: 7 });
    state().stremioGoBack();
    expect(state()).toMatchObject({ stremioView: 'detail', stremioActiveMeta: { id: 'tt1' }, stremioActivePersonId: null });
    state().setStremioView('discover');
    expect(state().stremioHistory).toHaveLength(2);
    state().setStremioView('library');
    expect(state()).toMatchObject({ stremioView: 'library', stremioHistory: [{ view: 'library' }], stremioActiveMeta: null });
  });

  it('draws a Nuvio detail page over the current page', async () => {
    const store = await freshStore();
    const state = () => store.getState();
    state().nuvioNavigate({ view: 'collections' });
    state().nuvioNavigate({ view: 'detail', meta: { id: 'm1' } });
    expect(state()).toMatchObject({ nuvioView: 'collections', nuvioActiveMeta: { id: 'm1' } });
    state().nuvioNavigate({ view: 'detail', meta: { id: 'm2' } });
    state().nuvioGoBack();
    expect(state()).toMatchObject({ nuvioView: 'collections', nuvioActiveMeta: { id: 'm1' } });
    state().nuvioGoBack();
    expect(state()).toMatchObject({ nuvioView: 'collections', nuvioActiveMeta: null });
  });

  it('sets one sports channel without dropping the others', async () => {
    const store = await freshStore();
    store.getState().setSportsSelectedChannel('game-1', { id: 'c1' });
    store.getState().setSportsSelectedChannel('game-2', { id: 'c2' });
    expect(store.getState().sportsSelectedChannels).toEqual({ 'game-1': { id: 'c1' }, 'game-2': { id: 'c2' } });
  });
});
