// The editor's tabs as data: each says when it is offered and how it is
// labelled; the tab bodies are looked up by id.

export const EDITOR_TABS = [
  { id: 'channel', label: (t) => t('epg:editor.tabs.channel'), offered: ({ channel }) => Boolean(channel) },
  {
    id: 'programs',
    label: (t) => t('epg:editor.tabs.programs'),
    badge: ({ programCount }) => programCount,
    offered: ({ channel }) => Boolean(channel),
  },
  {
    id: 'source',
    label: (t, { channelListName }) => channelListName || t('epg:editor.tabs.allChannels'),
    offered: ({ channel, listOffered }) => listOffered || !channel,
  },
];

/** The tabs offered in the editor's present state, in order. */
export function offeredTabs(state) {
  return EDITOR_TABS.filter((tab) => tab.offered(state));
}

/** The tab the editor opens on. */
export function firstTab({ channel, sourceId, channelList }) {
  if (channel) return 'channel';
  return sourceId || channelList ? 'source' : 'channel';
}
