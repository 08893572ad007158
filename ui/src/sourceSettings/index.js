// The source-settings feature's door: the pieces other features reuse.
export { default as CategoryManager } from './managers/CategoryManager.jsx';
export { default as ChannelManager } from './managers/ChannelManager.jsx';
