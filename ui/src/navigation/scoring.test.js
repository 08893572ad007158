import { describe, expect, it } from 'vitest';
import { effectiveZIndex, pickTarget, pickTopOverlay, scoreCandidate } from './scoring.js';

const box = (left, top, width = 100, height = 100) => ({ left, top, width, height, right: left + width, bottom: top + height });
const place = (rect, facts = {}) => ({ rect, ...facts });

describe('picking the target of a move', () => {
  const cases = [
    {
      name: 'equal scores keep the earlier candidate in document order',
      direction: 'right',
      from: place(box(0, 100)),
      candidates: [place(box(200, 50)), place(box(200, 150))],
      want: 0,
    },
    {
      name: 'right from the sidebar reaches the card at the same height over nearer cards above and below',
      direction: 'right',
      from: place(box(0, 300, 80, 40), { inSidebar: true, inSidebarOrStrip: true, inSideChrome: true }),
      candidates: [
        place(box(100, 150, 100, 140), { mediaCard: true, inMediaCard: true }),
        place(box(400, 260, 100, 140), { mediaCard: true, inMediaCard: true }),
        place(box(100, 420, 100, 140), { mediaCard: true, inMediaCard: true }),
      ],
      want: 1,
    },
    {
      name: 'right from the sidebar skips everything that is not a card',
      direction: 'right',
      from: place(box(0, 300, 80, 40), { inSidebar: true, inSidebarOrStrip: true, inSideChrome: true }),
      candidates: [place(box(100, 300, 80, 40)), place(box(600, 900, 100, 140), { mediaCard: true })],
      want: 1,
    },
    {
      name: 'left from the alphabet rail reaches only cards',
      direction: 'left',
      from: place(box(900, 300, 20, 20), { inAlphabetRail: true, inSideChrome: true }),
      candidates: [place(box(850, 300, 30, 20)), place(box(500, 280, 100, 140), { mediaCard: true })],
      want: 1,
    },
    {
      name: 'up from a card reaches the toolbar while the grid is near its top',
      direction: 'up',
      from: place(box(100, 300), { mediaCard: true, inMediaCard: true }),
      candidates: [place(box(100, 50, 200, 40), { inToolbar: true })],
      ctx: { cardScrollTop: 80 },
      want: 0,
    },
    {
      name: 'up from a card skips the toolbar once the grid is scrolled over 100 px',
      direction: 'up',
      from: place(box(100, 300), { mediaCard: true, inMediaCard: true }),
      candidates: [place(box(100, 50, 200, 40), { inToolbar: true })],
      ctx: { cardScrollTop: 101 },
      want: -1,
    },
    {
      name: 'up and down from a channel reach only channels',
      direction: 'down',
      from: place(box(0, 100, 200, 60), { channel: true }),
      candidates: [place(box(0, 170, 200, 20)), place(box(0, 300, 200, 60), { channel: true })],
      want: 1,
    },
    {
      name: 'up and down from outside the sidebar never enter it',
      direction: 'down',
      from: place(box(300, 100)),
      candidates: [place(box(0, 210, 80, 40), { inSidebar: true, inSidebarOrStrip: true, inSideChrome: true }), place(box(300, 600))],
      want: 1,
    },
    {
      name: 'a direction never reaches something within 4 px across',
      direction: 'down',
      from: place(box(0, 100)),
      candidates: [place(box(300, 104))],
      want: -1,
    },
    {
      name: 'down stays inside an inner list that can still scroll down',
      direction: 'down',
      from: place(box(0, 100, 200, 40), { inInner: true }),
      candidates: [place(box(0, 400, 200, 40)), place(box(0, 160, 200, 40), { inInner: true })],
      ctx: { inner: { rect: box(0, 80, 200, 200), room: { up: false, down: true } } },
      want: 1,
    },
  ];

  it.each(cases)('$name', ({ direction, from, candidates, ctx, want }) => {
    expect(pickTarget(direction, from, candidates, ctx)).toBe(want);
  });

  it('passes over a candidate the costlier test refuses, as if it were not there', () => {
    const from = place(box(0, 0));
    const candidates = [place(box(0, 300)), place(box(0, 150), { hidden: true }), place(box(0, 300)), place(box(200, 150))];
    const shown = (to) => !to.hidden;
    expect(pickTarget('down', from, candidates, {}, shown)).toBe(0);
    expect(pickTarget('down', from, candidates)).toBe(1);
  });

  it('scores the sidebar target at the same height 800 lower than its plain distance', () => {
    const from = place(box(0, 300, 80, 40), { inSidebar: true });
    const card = place(box(400, 260, 100, 140), { mediaCard: true });
    // centres: (40, 320) and (450, 330): primary 410, secondary 10.
    expect(scoreCandidate('right', from, card)).toBe(410 + 25 - 800);
  });
});

describe('the top overlay', () => {
  it.each([
    { name: 'the highest effective z-index wins', overlays: [{ id: 'a', zIndex: 50 }, { id: 'b', zIndex: 10 }], want: 'a' },
    { name: 'among equals the later one wins', overlays: [{ id: 'a', zIndex: 5 }, { id: 'b', zIndex: 5 }], want: 'b' },
    { name: 'one overlay is the top one', overlays: [{ id: 'a', zIndex: 0 }], want: 'a' },
  ])('$name', ({ overlays, want }) => {
    expect(pickTopOverlay(overlays).id).toBe(want);
  });

  it.each([
    [['auto', 'auto'], 0],
    [['auto', '20', '5'], 20],
    [['3', 'auto', '-1'], 3],
    [[], 0],
  ])('effective z-index of %j is %i', (values, want) => {
    expect(effectiveZIndex(values)).toBe(want);
  });
});
