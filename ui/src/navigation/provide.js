// The TV focus's part of the page: the app root places the focus after view
// switches and hands phone text to registered fields through its seams.
import { provideAppSeams } from '../app/seams.js';
import {
  focusDefault, focusElement, getRemoteTextField, navState, restoreFocusSoon, restoreSurfaceFocus,
} from './index.js';
import { createLayoutReader } from './layout.js';

const GUIDE_ROW_INFO = '.guide-channel-row.currently-playing .guide-channel-info, .guide-channel-row.selected .guide-channel-info';

const isTextField = (el) => Boolean(el && (el.isContentEditable || el.tagName === 'TEXTAREA'
  || (el.tagName === 'INPUT' && !['button', 'checkbox', 'radio', 'range', 'submit'].includes(el.type))));

provideAppSeams({
  getRemoteField: getRemoteTextField,
  spatialNavigation: {
    hasFocus: () => isTextField(document.activeElement),
    restoreSurfaceFocus: () => restoreSurfaceFocus(),
    isGuideRowFocused: () => Boolean(navState.focused?.isConnected && navState.focused.matches(GUIDE_ROW_INFO)),
    focusGuideRow: () => {
      const reader = createLayoutReader();
      const playing = [...document.querySelectorAll('.guide-channel-row.currently-playing .guide-channel-info')];
      const selected = [...document.querySelectorAll('.guide-channel-row.selected .guide-channel-info')];
      const row = [...playing, ...selected].find((el) => reader.isNavigable(el));
      if (!row) return false;
      focusElement(row, reader);
      return true;
    },
    setDefaultFocus: () => focusDefault(),
    restoreFocusSoon: () => restoreFocusSoon(),
  },
});
