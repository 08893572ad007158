import { invoke } from './core.js';
import { listen } from './event.js';

/** The shell window with a given label ("main" for the main window). */
export class ShellWindow {
  constructor(label) {
    this.label = label;
  }

  #call(operation, args = {}) {
    return invoke(`plugin:window|${operation}`, { label: this.label, ...args });
  }

  isFullscreen() { return this.#call('is_fullscreen'); }
  isMaximized() { return this.#call('is_maximized'); }
  isMinimized() { return this.#call('is_minimized'); }
  isVisible() { return this.#call('is_visible'); }
  innerSize() { return this.#call('inner_size'); }
  outerPosition() { return this.#call('outer_position'); }
  scaleFactor() { return this.#call('scale_factor'); }
  /** The size with the window manager's frame: { width, height } in logical pixels. */
  outerSize() { return this.#call('outer_size'); }
  isAlwaysOnTop() { return this.#call('is_always_on_top'); }
  /** The monitor the window is on: { size: { width, height }, position: { x, y } } in physical pixels, or null. */
  currentMonitor() { return this.#call('current_monitor'); }
  maximize() { return this.#call('maximize'); }
  unmaximize() { return this.#call('unmaximize'); }
  toggleMaximize() { return this.#call('toggle_maximize'); }
  minimize() { return this.#call('minimize'); }
  show() { return this.#call('show'); }
  hide() { return this.#call('hide'); }
  close() { return this.#call('close'); }
  setFocus() { return this.#call('set_focus'); }
  startDragging() { return this.#call('start_dragging'); }
  setFullscreen(fullscreen) { return this.#call('set_fullscreen', { value: Boolean(fullscreen) }); }
  setSize(width, height) { return this.#call('set_size', { width, height }); }
  setPosition(x, y) { return this.#call('set_position', { x, y }); }
  setMinSize(width, height) { return this.#call('set_min_size', { width, height }); }
  setAlwaysOnTop(onTop) { return this.#call('set_always_on_top', { value: Boolean(onTop) }); }
  setTitle(title) { return this.#call('set_title', { title }); }

  /** The window being moved: handler({ x, y }) in physical pixels. Resolves with the unsubscribe function. */
  onMoved(handler) {
    return listen('kemra://window-moved', (event) => handler(event.payload ?? {}), { target: this.label });
  }

  /** The window's client area changing size: handler({ width, height }) in logical pixels. Resolves with the unsubscribe function. */
  onResized(handler) {
    return listen('kemra://window-resized', (event) => handler(event.payload ?? {}), { target: this.label });
  }

  /** The window gaining or losing the focus: handler(focused). Resolves with the unsubscribe function. */
  onFocusChanged(handler) {
    return listen('kemra://window-focus', (event) => handler(Boolean(event.payload?.focused)), { target: this.label });
  }

  /** The window's close request; the handler may call event.preventDefault(). */
  async onCloseRequested(handler) {
    return listen('kemra://close-requested', async (event) => {
      let prevented = false;
      await handler({ ...event, preventDefault: () => { prevented = true; } });
      if (!prevented) await this.#call('destroy');
    }, { target: this.label });
  }
}

export const getCurrentWindow = () => new ShellWindow(window.__KEMRA_WINDOW_LABEL__ ?? 'main');
