// The Discord presence feature's door.
export { default as DiscordScreen } from './DiscordScreen.jsx';
export { useDiscordNowPlaying, useDiscordPresence } from './hooks.js';
export { setDiscordNowPlaying } from './presence.js';
