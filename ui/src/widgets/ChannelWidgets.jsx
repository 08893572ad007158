import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { getRecentChannels, onRecentChannelsUpdate, useChannels, useCurrentProgram } from '../epg/index.js';
import { db } from '../library/index.js';
import { useLiveQuery } from '../library/useLiveQuery.js';
import { RECENT_WIDGET_LIMIT } from './choices.js';
import { ChannelList, WidgetFrame, widgetDrawn } from './WidgetShell.jsx';

const nameOf = (channel) => channel?.alias || channel?.name || '';

function useRecentEntries() {
  const [list, setList] = useState(() => getRecentChannels());
  useEffect(() => onRecentChannelsUpdate(() => setList(getRecentChannels())), []);
  return list.slice(0, RECENT_WIDGET_LIMIT);
}

async function playStored(streamId, onPlay) {
  const [channel] = await db.query('SELECT * FROM channels WHERE stream_id = ? LIMIT 1', [String(streamId)]);
  if (channel) onPlay(channel);
}

/** The recently played channels; a pick plays the channel's row when the library still has it. */
export function RecentWidget(props) {
  const { t } = useTranslation('widgets');
  const recent = useRecentEntries();
  if (!widgetDrawn(props, recent.length)) return null;
  const entries = recent.map((entry) => ({ key: String(entry.streamId), streamId: entry.streamId, name: entry.channelName }));
  return (
    <WidgetFrame name="recent" title={t('recentTitle', { count: RECENT_WIDGET_LIMIT })} onMoveLeft={props.onMoveLeft} onMoveRight={props.onMoveRight}>
      <ChannelList
        entries={entries}
        currentStreamId={props.currentStreamId}
        onChoose={(entry) => playStored(entry.streamId, props.onPlay).catch(() => {})}
        renderDetail={(entry) => <TitledProgramme entry={entry} />}
      />
    </WidgetFrame>
  );
}

// The running programme under an entry, titled with the channel's name, " - " and the programme.
function TitledProgramme({ entry }) {
  const programme = useCurrentProgram(entry.streamId);
  if (!programme?.title) return null;
  return <span className="home-widget__detail" title={`${entry.name} - ${programme.title}`}>{programme.title}</span>;
}

const channelEntries = (channels) => channels.map((channel) => ({
  key: String(channel.stream_id), streamId: channel.stream_id, name: nameOf(channel), channel,
}));

/** The favourite channels, in the favourites' order. */
export function FavoritesWidget(props) {
  const { t } = useTranslation('widgets');
  const channels = useChannels('__favorites__');
  if (!widgetDrawn(props, channels.length)) return null;
  return (
    <WidgetFrame name="favorites" title={t('favoritesTitle')} onMoveLeft={props.onMoveLeft} onMoveRight={props.onMoveRight}>
      <ChannelList entries={channelEntries(channels)} currentStreamId={props.currentStreamId} onChoose={(entry) => props.onPlay(entry.channel)} />
    </WidgetFrame>
  );
}

const loadGroup = (groupId) => db.query('SELECT group_id, name FROM custom_groups WHERE group_id = ?', [groupId])
  .then((rows) => rows[0] ?? null);

/** One custom group's channels with their running programmes; nothing once the group is gone. */
export function CustomGroupWidget({ groupId, ...props }) {
  const group = useLiveQuery(() => loadGroup(groupId), [groupId], null, 0, 'custom_groups');
  const channels = useChannels(groupId, 'alphabetical', { skip: !group });
  if (!group || !widgetDrawn(props, channels.length)) return null;
  return (
    <WidgetFrame name="custom" title={group.name} onMoveLeft={props.onMoveLeft} onMoveRight={props.onMoveRight}>
      <ChannelList
        entries={channelEntries(channels)}
        currentStreamId={props.currentStreamId}
        onChoose={(entry) => props.onPlay(entry.channel)}
        renderDetail={(entry) => <TitledProgramme entry={entry} />}
      />
    </WidgetFrame>
  );
}
