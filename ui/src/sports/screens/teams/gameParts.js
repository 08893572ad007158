// The game detail view and the linked-channel button of the game card screens.
export { GameDetailModal } from '../detail/index.js';
export { LinkedChannelPlayButton } from '../cards/index.js';
