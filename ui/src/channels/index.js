// The channels feature's door: what other features may use.
export { SEARCH_HISTORY_LIMIT, useSearchHistory } from './useSearchHistory.js';
export { default as ShowChannelPicker } from './ShowChannelPicker.jsx';
