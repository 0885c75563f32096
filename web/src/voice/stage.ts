// The lesson director's stage: what the lesson area shows once the director has begun.
import type { DirectorMessage, DirectorStage } from './types';

export function reduceStage(stage: DirectorStage, message: DirectorMessage): DirectorStage {
  switch (message.type) {
    case 'enrichment':
      return { stage: 'enrichment', enrichment: message };
    case 'evaluation_start':
      return { stage: 'quiz', total: message.total, question: null, feedback: null };
    case 'evaluation_question':
      return { stage: 'quiz', total: message.total, question: message, feedback: null };
    case 'evaluation_feedback':
      return stage.stage === 'quiz' ? { ...stage, feedback: message } : stage;
    case 'wrap_up':
      return { stage: 'wrap_up', wrapUp: message };
  }
}
