import { memo, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import VirtualList from '../../kit/VirtualList.jsx';
import { resultLabel } from './results.js';

const COLUMNS = [
  ['status', 'colStatus'], ['name', 'colChannel'], ['quality', 'colQuality'], ['fps', 'colFps'],
  ['video_codec', 'colVideo'], ['audio_channels', 'colAudio'], ['video_bitrate', 'colVideoBitrate'],
  ['audio_bitrate', 'colAudioBitrate'], ['latency_ms', 'colLatency'], [null, 'colDiagnostic'], [null, 'colActions'],
];

// The rows' fixed height (probeManager.css): the list's estimate is then their measure.
const ROW_HEIGHT = 48;
const has = (value) => value !== undefined && value !== null && value !== '';
const QUALITY_CLASS = { '4K': 'is-4k', '1080p': 'is-1080p', '720p': 'is-720p' };

// A row draws again only when its result, the reprobed row or a handler changes.
const ResultRow = memo(function ResultRow({ result, reprobing, onPlay, onReprobe }) {
  const { t } = useTranslation('probe');
  const label = resultLabel(result);
  const audio = [result.audio_codec, result.audio_channels].filter(has).join(' · ');
  const rate = (value) => (has(value) ? t('kbpsValue', { count: Math.round(value) }) : '-');
  const detail = result.error_reason || t('ok');
  return (
    <div className="probe-row" role="row" data-stream-id={result.stream_id}>
      <span role="cell"><span className={`probe-status is-${result.status}`}>{t(result.status, { defaultValue: result.status })}</span></span>
      <span role="cell" className="probe-cell-name">
        <span className="probe-name" title={result.name}>{result.name || '-'}</span>
        {result.category_name && <small className="probe-category">{result.category_name}</small>}
      </span>
      <span role="cell">{label ? <span className={`probe-quality ${QUALITY_CLASS[label] ?? 'is-other'}`}>{label}</span> : '-'}</span>
      <span role="cell">{has(result.fps) ? t('fpsValue', { count: Math.round(result.fps) }) : '-'}</span>
      <span role="cell">{result.video_codec || '-'}</span>
      <span role="cell">{audio || '-'}</span>
      <span role="cell">{rate(result.video_bitrate_kbps)}</span>
      <span role="cell">{rate(result.audio_bitrate_kbps)}</span>
      <span role="cell">{has(result.latency_ms) ? t('msValue', { count: result.latency_ms }) : '-'}</span>
      <span role="cell" className={`probe-diagnostic${result.error_reason ? ' is-error' : ''}`} title={detail}>{detail}</span>
      <span role="cell" className="probe-actions">
        <button type="button" className="probe-icon-button" title={t('playPreview')} aria-label={t('playPreview')} onClick={() => onPlay(result)}>▶</button>
        <button
          type="button"
          className="probe-icon-button"
          title={t('reprobeChannel')}
          aria-label={t('reprobeChannel')}
          disabled={reprobing !== null}
          onClick={() => onReprobe(result)}
        >
          {reprobing === result.stream_id ? '...' : '↻'}
        </button>
      </span>
    </div>
  );
});

/** The results as a virtual list under sortable column heads. */
export default function ResultsTable({ rows, hasResults, sort, onSort, reprobing, onPlay, onReprobe }) {
  const { t } = useTranslation('probe');
  const scrollRef = useRef(null);
  return (
    <div className="probe-table" role="table">
      <div className="probe-row probe-head" role="row">
        {COLUMNS.map(([column, key]) => (
          <span key={key} role="columnheader" aria-sort={sort.column === column ? (sort.ascending ? 'ascending' : 'descending') : undefined}>
            {column ? (
              <button type="button" className="probe-sort" onClick={() => onSort(column)}>
                {t(key)}{sort.column === column ? (sort.ascending ? ' ▲' : ' ▼') : ''}
              </button>
            ) : t(key)}
          </span>
        ))}
      </div>
      <div className="probe-table-body" ref={scrollRef}>
        {rows.length === 0 ? (
          <p className="probe-empty">{hasResults ? t('emptyNoResults') : t('emptyStartProbe')}</p>
        ) : (
          <VirtualList
            items={rows}
            scrollRef={scrollRef}
            getKey={(result) => result.stream_id}
            estimateItemHeight={ROW_HEIGHT}
            renderItem={(result) => (
              <ResultRow result={result} reprobing={reprobing} onPlay={onPlay} onReprobe={onReprobe} />
            )}
          />
        )}
      </div>
    </div>
  );
}
