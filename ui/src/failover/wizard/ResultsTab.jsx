import { useTranslation } from 'react-i18next';
import { channelDisplayName } from '../naming/grouping.js';

const percent = (value) => Math.round(Number(value) * 100);

function Logo({ src }) {
  if (!src) return <span className="sgw-logo is-empty" aria-hidden="true" />;
  return (
    <img
      className="sgw-logo"
      src={src}
      alt=""
      loading="lazy"
      onError={(event) => { event.currentTarget.style.visibility = 'hidden'; }}
    />
  );
}

function ChannelRow({ badge, primary = false, channel, sourceName, match }) {
  return (
    <li className="sgw-member">
      <span className={`sgw-badge${primary ? ' is-primary' : ''}`}>{badge}</span>
      <Logo src={channel.stream_icon} />
      <span className="sgw-member-name">{channelDisplayName(channel)}</span>
      <span className="sgw-member-source">{sourceName}</span>
      {match && <span className="sgw-match">{match}</span>}
    </li>
  );
}

/**
 * The scan's findings: additions for existing groups and one card per
 * proposed group, with the actions that save them.
 */
export default function ResultsTab({
  scanned, scanning, result, proposals, accepted, additionsDone, saving, error, sourceNames,
  onAcceptAll, onAccept, onDismiss, onAddBackups, onViewGroups,
}) {
  const { t } = useTranslation('settings');
  if (scanning) {
    return (
      <div className="sgw-status" role="status">
        <span className="sgw-spinner" aria-hidden="true" />
        <p>{t('smartGrouping.scanningPanel')}</p>
      </div>
    );
  }
  if (!scanned || !result) {
    return <div className="sgw-status"><p>{t('smartGrouping.notScanned')}</p></div>;
  }
  const additions = result.existingAdditions;
  if (proposals.length === 0 && additions.length === 0) {
    return (
      <div className="sgw-status">
        {error && <p className="sgw-error" role="alert">{error}</p>}
        <p>{t('smartGrouping.nothingFound')}</p>
      </div>
    );
  }
  const streamCount = proposals.reduce((sum, group) => sum + group.channels.length, 0);
  const open = proposals.filter((group) => !accepted.has(group.key));
  const allSaved = proposals.length > 0 && open.length === 0;
  const sourceName = (channel) => sourceNames.get(String(channel.source_id)) ?? '';

  return (
    <div className="sgw-results">
      {error && <p className="sgw-error" role="alert">{error}</p>}
      {allSaved ? (
        <div className="sgw-success">
          <span className="sgw-success-mark" aria-hidden="true">✓</span>
          <div>
            <h4>{t('smartGrouping.allSaved', { count: proposals.length })}</h4>
            <p>{t('smartGrouping.streamsAdded', { count: streamCount })}</p>
          </div>
          <button type="button" className="sgw-button is-primary" onClick={onViewGroups}>
            {t('smartGrouping.viewGroups')}
          </button>
        </div>
      ) : (
        <div className="sgw-summary">
          <p>{t('smartGrouping.found', { groups: proposals.length, channels: streamCount, additions: additions.length })}</p>
          {open.length > 0 && (
            <button type="button" className="sgw-button is-primary" disabled={saving !== null} onClick={onAcceptAll}>
              {saving === 'all' ? t('smartGrouping.savingGroups', { count: open.length }) : t('smartGrouping.acceptAll')}
            </button>
          )}
        </div>
      )}

      {additions.length > 0 && (
        <section className="sgw-section">
          <h4>{t('smartGrouping.additionsTitle')}</h4>
          {additions.map((entry) => {
            const done = additionsDone.has(entry.groupId);
            return (
              <article key={entry.groupId} className="sgw-group-card is-addition">
                <header>
                  <div>
                    <h5>{entry.groupName}</h5>
                    <small>{t('smartGrouping.newStreams', { count: entry.candidates.length })}</small>
                  </div>
                  <button
                    type="button"
                    className={`sgw-button${done ? ' is-done' : ' is-primary'}`}
                    disabled={done || saving !== null}
                    onClick={() => onAddBackups(entry)}
                  >
                    {done ? t('smartGrouping.added') : t('smartGrouping.addBackups')}
                  </button>
                </header>
                <ul className="sgw-members">
                  {entry.candidates.map((candidate, index) => (
                    <ChannelRow
                      key={candidate.channel.stream_id}
                      badge={t('smartGrouping.backupPlus', { num: index + 1 })}
                      channel={candidate.channel}
                      sourceName={sourceName(candidate.channel)}
                      match={t('smartGrouping.match', { percent: percent(candidate.score) })}
                    />
                  ))}
                </ul>
              </article>
            );
          })}
        </section>
      )}

      {proposals.map((group) => {
        const created = accepted.has(group.key);
        return (
          <article key={group.key} className={`sgw-group-card${created ? ' is-created' : ''}`}>
            <header>
              <div>
                <h5>{group.name}</h5>
                <small>{group.reason}</small>
              </div>
              <span className="sgw-match">{t('smartGrouping.match', { percent: percent(group.confidence) })}</span>
              {created ? (
                <span className="sgw-button is-done" role="status">{t('smartGrouping.created')}</span>
              ) : (
                <>
                  <button
                    type="button"
                    className="sgw-button is-primary"
                    disabled={saving !== null}
                    onClick={() => onAccept(group)}
                  >
                    {t('smartGrouping.acceptGroup')}
                  </button>
                  <button type="button" className="sgw-button" disabled={saving !== null} onClick={() => onDismiss(group)}>
                    {t('smartGrouping.dismiss')}
                  </button>
                </>
              )}
            </header>
            <ul className="sgw-members">
              {group.channels.map((channel) => (
                <ChannelRow
                  key={channel.stream_id}
                  primary={channel.priority === 0}
                  badge={channel.priority === 0
                    ? t('smartGrouping.primary')
                    : t('smartGrouping.backup', { num: channel.priority })}
                  channel={channel}
                  sourceName={sourceName(channel)}
                />
              ))}
            </ul>
          </article>
        );
      })}
    </div>
  );
}
