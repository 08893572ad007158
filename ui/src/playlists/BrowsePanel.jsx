import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useLiveQuery } from '../library/useLiveQuery.js';
import { isHidden } from './compose.js';
import {
  EDITOR_TABLES, browseCategoryChannels, groupSearchHits, loadBrowseCategories, searchEditorChannels,
} from './editorData.js';

export const SEARCH_DELAY_MS = 400;

/** A channel's row in the browse panel: its visibility and "add to target". */
function ChannelRow({ channel, target, actions }) {
  const { t } = useTranslation('playlist');
  const hidden = isHidden(channel);
  return (
    <li className={`playlist-editor-channel${hidden ? ' is-hidden' : ''}`}>
      {channel.stream_icon ? <img className="playlist-editor-logo" src={channel.stream_icon} alt="" /> : <span className="playlist-editor-logo" />}
      <span className="playlist-editor-channel-name">{channel.alias || channel.name}</span>
      <button type="button" className="playlist-editor-icon" title={hidden ? t('editor.showChannel') : t('editor.hideChannel')}
        aria-label={hidden ? t('editor.showChannel') : t('editor.hideChannel')} onClick={() => actions.toggleChannel(channel)}>
        {hidden ? '◌' : '◉'}
      </button>
      <button type="button" className="playlist-editor-icon" disabled={!target}
        title={target ? t('editor.addChannel') : t('editor.selectTargetFirst')} aria-label={t('editor.addChannel')}
        onClick={() => actions.addChannel(channel)}>
        +
      </button>
    </li>
  );
}

function CategoryChannels({ category, showHidden, target, actions, query }) {
  const channels = useLiveQuery(
    () => browseCategoryChannels(query, category, { showHidden }),
    ['playlistEditorBrowseChannels', category.key, category.ownerId ?? category.sourceId, showHidden],
    null, 0, EDITOR_TABLES,
  );
  if (!channels) return null;
  return (
    <ul className="playlist-editor-list">
      {channels.map((channel) => <ChannelRow key={channel.stream_id} channel={channel} target={target} actions={actions} />)}
    </ul>
  );
}

function BrowseCategory({ category, showHidden, target, actions, query }) {
  const { t } = useTranslation('playlist');
  const [open, setOpen] = useState(false);
  let label = category.name;
  if (category.kind === 'individual') label = t('editor.individualChannels');
  else if (category.kind === 'link' && !label) label = t('editor.linkName', { id: category.categoryId });
  return (
    <li className={`playlist-editor-browse-category${category.hidden ? ' is-hidden' : ''}`}>
      <div className="playlist-editor-row">
        <button type="button" className="playlist-editor-expand" aria-expanded={open}
          aria-label={open ? t('editor.collapse') : t('editor.expand')} onClick={() => setOpen(!open)}>
          {open ? '▾' : '▸'}
        </button>
        <span className="playlist-editor-row-name">{label}</span>
        <button type="button" className="playlist-editor-icon" title={t('editor.addLink')} aria-label={t('editor.addLink')}
          onClick={() => actions.addCategory(category)}>
          +
        </button>
        <button type="button" className="playlist-editor-icon" title={t('editor.combine')} aria-label={t('editor.combine')}
          onClick={() => actions.combine(category)}>
          ⇶
        </button>
      </div>
      {open && <CategoryChannels category={category} showHidden={showHidden} target={target} actions={actions} query={query} />}
    </li>
  );
}

function BrowseEntry({ entry, showHidden, target, actions, query }) {
  const [open, setOpen] = useState(false);
  const { t } = useTranslation('playlist');
  const categories = useLiveQuery(
    () => (open ? loadBrowseCategories(query, entry, { showHidden }) : Promise.resolve(null)),
    ['playlistEditorBrowse', entry.id, open, showHidden], null, 0, EDITOR_TABLES,
  );
  return (
    <li className="playlist-editor-browse-entry">
      <div className="playlist-editor-row is-entry">
        <button type="button" className="playlist-editor-expand" aria-expanded={open}
          aria-label={open ? t('editor.collapse') : t('editor.expand')} onClick={() => setOpen(!open)}>
          {open ? '▾' : '▸'}
        </button>
        <span className="playlist-editor-row-name">{entry.name}</span>
      </div>
      {open && categories && (
        <ul className="playlist-editor-list">
          {categories.map((category) => (
            <BrowseCategory key={category.key} category={category} showHidden={showHidden} target={target}
              actions={actions} query={query} />
          ))}
        </ul>
      )}
    </li>
  );
}

function SearchResults({ term, sources, showHidden, target, actions, query }) {
  const { t } = useTranslation('playlist');
  const [result, setResult] = useState(null);
  const sourceIds = sources.map((source) => String(source.id));
  const sourcesKey = sourceIds.join('\u001f');
  useEffect(() => {
    let live = true;
    setResult(null);
    const timer = setTimeout(async () => {
      try {
        const hits = await searchEditorChannels(query, term, sourcesKey ? sourcesKey.split('\u001f') : [], { showHidden });
        const categories = hits.length === 0 ? [] : await query(
          'SELECT category_id, source_id, category_name, alias FROM categories WHERE source_id IN (SELECT value FROM json_each(?))',
          [JSON.stringify([...new Set(hits.map((hit) => String(hit.source_id)))])],
        );
        const labels = new Map(categories.map((c) => [`${c.source_id}\u001f${c.category_id}`, c.alias || c.category_name]));
        const grouped = groupSearchHits(hits, (source, id) => labels.get(`${source}\u001f${id}`), t('editor.uncategorized'));
        if (live) setResult(grouped);
      } catch {
        if (live) setResult([]);
      }
    }, SEARCH_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [term, sourcesKey, showHidden, query, t]);

  if (result === null) return <p className="playlist-editor-note">{t('editor.searching')}</p>;
  if (result.length === 0) return <p className="playlist-editor-note">{t('editor.noMatches')}</p>;
  const names = new Map(sources.map((source) => [String(source.id), source.name]));
  return (
    <ul className="playlist-editor-list">
      {result.map(({ sourceId, groups }) => (
        <li key={sourceId} className="playlist-editor-search-source">
          <div className="playlist-editor-row is-entry"><span className="playlist-editor-row-name">{names.get(sourceId) ?? sourceId}</span></div>
          {groups.map((group) => (
            <div key={group.key} className="playlist-editor-search-group">
              <div className="playlist-editor-group-label">{group.label}</div>
              <ul className="playlist-editor-list">
                {group.channels.map((channel) => (
                  <ChannelRow key={channel.stream_id} channel={channel} target={target} actions={actions} />
                ))}
              </ul>
            </div>
          ))}
        </li>
      ))}
    </ul>
  );
}

/**
 * The left panel: the enabled sources and the other custom playlists as a
 * tree of categories and channels, or the channel search while text is typed.
 */
export default function BrowsePanel({ sources, playlists, showHidden, target, actions, query }) {
  const { t } = useTranslation('playlist');
  const [term, setTerm] = useState('');
  const searching = term.trim().length > 0;
  return (
    <section className="playlist-editor-panel" aria-label={t('editor.browseTitle')}>
      <h4>{t('editor.browseTitle')}</h4>
      <input className="dialog-field playlist-editor-search" type="search" value={term} placeholder={t('editor.searchPlaceholder')}
        aria-label={t('editor.searchPlaceholder')} onChange={(event) => setTerm(event.target.value)} />
      <div className="playlist-editor-scroll">
        {searching ? (
          <SearchResults term={term.trim()} sources={sources} showHidden={showHidden} target={target} actions={actions} query={query} />
        ) : (
          <ul className="playlist-editor-list">
            {[...sources.map((source) => ({ id: String(source.id), name: String(source.name ?? source.id) })), ...playlists]
              .map((entry) => (
                <BrowseEntry key={entry.id} entry={entry} showHidden={showHidden} target={target} actions={actions} query={query} />
              ))}
          </ul>
        )}
      </div>
    </section>
  );
}
