// The guide's part of the page: the Live TV view and the stream resolver the
// play router, the external player and casting go through.
import { provideAppSeams } from '../app/seams.js';
import GuideRoute from './GuideRoute.jsx';
import { resolvePlaybackUrl } from '../sources/index.js';

provideAppSeams({ resolvePlaybackUrl, views: { guide: GuideRoute } });
