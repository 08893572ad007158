// The page's TV focus: one focused element moved by direction, activated,
// closed, and restored per view; shared by controllers, keyboard and phone.
import './tvFocus.css';

export {
  focusElement, focusDefault, restoreSurfaceFocus, hasSavedSurfaceFocus, restoreFocusSoon, focusWhenPresent,
  forgetOffscreenFocus,
} from './focus.js';
export { focusCandidates, openOverlays, topOverlay } from './candidates.js';
export { spatialNavigate, dispatchControllerAction, CONTROLLER_ACTIONS } from './spatial.js';
export { moveFocus, scrollStep } from './move.js';
export { routeRemoteCommand, registerRemoteTextField, getRemoteTextField, requestRemoteText } from './remote.js';
export { setJellyfinFrameFocus } from './jellyfin.js';
export { setLastNavSource, lastNavFromPhone, itemKeyOf, navState, resetNavState } from './state.js';
export { installNavigationListeners } from './listeners.js';
export { NAV_FOCUSABLE_SELECTOR, NAV_OVERLAY_SELECTOR, NAV_SURFACES, NAV_SCROLL_CONTAINER_SELECTOR } from './selectors.js';
export { textFieldHasFocus, isGuideRowFocused, focusGuideRow, guideRowsPending } from './guideRow.js';
