// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { layoutForSlot, remoteCallbacks, remoteSlot } from './remoteBridge.js';

describe('the phone remote', () => {
  it.each([[2, 2], [4, 4], [5, 4], [6, 2], [1, 3], [0, 2]])('slot %i goes to slot %i', (asked, slot) => {
    expect(remoteSlot(asked)).toBe(slot);
  });

  it.each([
    [2, 'main', 'sbs'], [2, 'pip', 'sbs'], [2, 'sbs', null], [3, 'sbs', '2x2'], [4, 'bigbottom', null], [3, 'main', '2x2'],
  ])('slot %i in layout %s first switches to %j', (slot, layout, expected) => {
    expect(layoutForSlot(slot, layout)).toBe(expected);
  });

  it('maps the remote\'s layout names and sends a channel with its source\'s name after switching', async () => {
    const multiview = { layout: 'main', switchLayout: vi.fn(), sendToSlot: vi.fn(), setEngineMode: vi.fn() };
    const sourceNameOf = async (id) => ({ s: 'Provider' })[id] ?? null;
    const callbacks = remoteCallbacks({ router: {}, multiview: () => multiview, setVolume: vi.fn(), sourceNameOf });
    callbacks.onSwitchLayout('triple');
    callbacks.onSwitchLayout('unknown');
    await callbacks.onSendToSlot(7, { name: 'A', alias: 'Alias', direct_url: 'u', source_id: 's' });
    await callbacks.onSendToSlot(2, { name: 'B', source_id: 'gone' });
    expect(multiview.switchLayout.mock.calls).toEqual([['bigbottom'], ['2x2'], ['sbs']]);
    expect(multiview.sendToSlot.mock.calls).toEqual([[3, 'Alias', 'u', 'Provider'], [2, 'B', '', null]]);
  });

  it.each([[250, 200], [150, 150], [-4, 0], ['x', 0]])('a phone volume of %j reaches the player as %j', (asked, given) => {
    const setVolume = vi.fn();
    remoteCallbacks({ router: {}, multiview: () => ({}), setVolume }).onSetVolume(asked);
    expect(setVolume).toHaveBeenCalledWith(given);
  });
});
