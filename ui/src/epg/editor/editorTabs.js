// The editor's tabs as data: each says when it is offered and how it is
// labelled; the tab bodies are looked up by id. With an open channel they run
// Channel, Programs, EPG Search, the list (when one was given), Automatch
// Missing, Matches; without one the list comes first.

const LIST_TAB = {
  id: 'source',
  label: (t, { channelListName }) => channelListName || t('epg:editor.tabs.allChannels'),
  offered: ({ channel, listOffered }) => listOffered || !channel,
};
const shownCount = (count) => (count > 0 ? count : null);

export const EDITOR_TABS = [
  { id: 'channel', label: (t) => t('epg:editor.tabs.channel'), offered: ({ channel }) => Boolean(channel) },
  {
    id: 'programs',
    label: (t) => t('epg:editor.tabs.programs'),
    badge: ({ programCount }) => programCount,
    offered: ({ channel }) => Boolean(channel),
  },
  { ...LIST_TAB, offered: ({ channel }) => !channel },
  { id: 'search', label: (t) => t('epg:editor.tabs.search'), offered: () => true },
  { ...LIST_TAB, offered: ({ channel, listOffered }) => Boolean(channel) && listOffered },
  {
    id: 'automatch',
    label: (t) => t('epg:editor.tabs.automatch'),
    badge: ({ worklistCount }) => shownCount(worklistCount),
    badgeTone: 'warning',
    offered: () => true,
  },
  {
    id: 'matches',
    label: (t) => t('epg:editor.tabs.matches'),
    badge: ({ matchTotal }) => shownCount(matchTotal),
    offered: () => true,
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
