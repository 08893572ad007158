import { describe, expect, it } from 'vitest';
import { createPosterWarmer } from './warmup.js';

// Timers run when the test says; images arrive when the test says.
function harness({ idle = false } = {}) {
  const due = [];
  const loads = [];
  const waiting = [];
  const warmer = createPosterWarmer({
    loadImage: (url) => new Promise((resolve) => { loads.push(url); waiting.push(resolve); }),
    requestIdle: idle ? (callback, options) => due.push({ callback, how: `idle ${options.timeout}` }) : undefined,
    setTimer: (callback, ms) => due.push({ callback, how: `timer ${ms}` }),
  });
  const runDue = () => due.splice(0).forEach(({ callback }) => callback());
  const arrive = async () => {
    waiting.splice(0).forEach((resolve) => resolve());
    await new Promise((resolve) => { setTimeout(resolve, 0); });
  };
  return { warmer, due, loads, runDue, arrive };
}

const urls = (n, from = 0) => Array.from({ length: n }, (_, i) => `https://img.test/${i + from}.jpg`);

describe('poster warm-up', () => {
  it('loads three at a time, first after 100 ms and then 250 ms apart, at most forty web images', async () => {
    const h = harness();
    h.warmer.warm([...urls(45), '/local/poster.jpg', 'https://img.test/0.jpg']);
    expect(h.due.map((d) => d.how)).toEqual(['timer 100']);
    h.runDue();
    expect(h.loads).toEqual(urls(3));
    expect(h.due).toEqual([]);
    await h.arrive();
    expect(h.due.map((d) => d.how)).toEqual(['timer 250']);
    for (let i = 0; i < 20; i += 1) {
      h.runDue();
      await h.arrive();
    }
    expect(h.loads).toEqual(urls(40));
  });

  it('uses idle time where the page has it and never loads an image twice', async () => {
    const h = harness({ idle: true });
    h.warmer.warm(urls(2));
    expect(h.due.map((d) => d.how)).toEqual(['idle 1500']);
    h.runDue();
    await h.arrive();
    h.warmer.warm(urls(4));
    h.runDue();
    expect(h.loads).toEqual(urls(4));
  });

  it('a newer warm-up or a stop ends the older one', async () => {
    const h = harness();
    h.warmer.warm(urls(9));
    h.runDue();
    h.warmer.warm(urls(2, 100));
    await h.arrive();
    h.runDue();
    await h.arrive();
    h.runDue();
    expect(h.loads).toEqual([...urls(3), ...urls(2, 100)]);
    h.warmer.warm(urls(3, 200));
    h.warmer.stop();
    h.runDue();
    expect(h.loads).toHaveLength(5);
  });
});
