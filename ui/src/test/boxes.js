/**
 * jsdom lays nothing out: every element gets a box of `width` × `height` at
 * the origin, so virtual lists have a viewport and rows to draw.
 */
export function giveEveryBoxSize(width, height) {
  for (const [name, size] of [['offsetHeight', height], ['clientHeight', height], ['offsetWidth', width], ['clientWidth', width]]) {
    Object.defineProperty(HTMLElement.prototype, name, { configurable: true, get: () => size });
  }
  HTMLElement.prototype.getBoundingClientRect = () => ({
    left: 0, top: 0, x: 0, y: 0, width, height, right: width, bottom: height, toJSON() {},
  });
}
