// A game's details in a modal over the page.
export { GameDetailModal, detailLayoutOf } from './GameDetailModal.jsx';
