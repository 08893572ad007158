// The pop-out player and picture-in-picture take their places in the app
// root: one controller of each for the root's life, and the pop-out's panel.
import { provideAppSeams } from '../app/seams.js';
import PopoutPanel from './PopoutPanel.jsx';
import { usePipController, usePopoutController } from './usePopout.js';

provideAppSeams({
  usePopout: () => usePopoutController(),
  usePictureInPicture: (aspectMode) => usePipController(aspectMode),
  PopoutController: PopoutPanel,
});
