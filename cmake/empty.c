/* Keeps the link line of the engine libraries non-empty; the code comes from the cores. */
typedef int mvt_engine_link_anchor;
