// Where a context menu opens: at the pointer, upward when the pointer is in
// the lower half of the window, and always 10 px inside the window.

export const MENU_MARGIN = 10;

/** The menu's top-left corner for a pointer position, the menu's size and the window's size. */
export function placeMenu(pointer, menu, view) {
  let left = pointer.x;
  let top = pointer.y > view.height / 2 ? pointer.y - menu.height : pointer.y;
  left = Math.max(MENU_MARGIN, Math.min(left, view.width - menu.width - MENU_MARGIN));
  top = Math.max(MENU_MARGIN, Math.min(top, view.height - menu.height - MENU_MARGIN));
  return { left, top };
}
