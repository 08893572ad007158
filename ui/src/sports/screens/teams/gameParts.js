// The game detail view and the linked-channel button come from the game card
// screens; until those are present the team screens use plain stand-ins.
import { createElement } from 'react';

const cards = import.meta.glob('../cards/index.js', { eager: true });
const detail = import.meta.glob('../detail/index.js', { eager: true });

function PlainDetail({ event, onClose }) {
  return createElement('div', { className: 'sports-teams-plain-detail' },
    createElement('button', { type: 'button', onClick: onClose }, '‹'),
    createElement('h3', null, event?.title ?? ''));
}

export const GameDetailModal = Object.values(detail)[0]?.GameDetailModal ?? PlainDetail;
export const LinkedChannelPlayButton = Object.values(cards)[0]?.LinkedChannelPlayButton ?? null;
