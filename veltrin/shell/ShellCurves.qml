pragma Singleton
import QtQml

// The cubic curves the shell's motions name, as functions of progress.
QtObject {
    // The y of the cubic Bezier (0,0) (x1,y1) (x2,y2) (1,1) at x = t.
    function bezier(x1, y1, x2, y2, t) {
        if (t <= 0)
            return 0;
        if (t >= 1)
            return 1;
        let lo = 0, hi = 1, s = t;
        for (let i = 0; i < 24; ++i) {
            s = (lo + hi) / 2;
            const x = 3 * (1 - s) * (1 - s) * s * x1 + 3 * (1 - s) * s * s * x2 + s * s * s;
            if (x < t)
                lo = s;
            else
                hi = s;
        }
        return 3 * (1 - s) * (1 - s) * s * y1 + 3 * (1 - s) * s * s * y2 + s * s * s;
    }
    // The curve over the part a..b of the progress.
    function interval(a, b, t, curve) {
        if (t <= a)
            return 0;
        if (t >= b)
            return 1;
        return curve((t - a) / (b - a));
    }
    function emphasizedDecelerate(t) {
        return bezier(0.05, 0.7, 0.1, 1.0, t);
    }
    function emphasizedAccelerate(t) {
        return bezier(0.3, 0.0, 0.8, 0.15, t);
    }
    function easeOut(t) {
        return bezier(0.0, 0.0, 0.58, 1.0, t);
    }
    function easeIn(t) {
        return bezier(0.42, 0.0, 1.0, 1.0, t);
    }
    function easeInCubic(t) {
        return bezier(0.55, 0.055, 0.675, 0.19, t);
    }
}
