using Grpc.Core;
using Comptoir.Stock.Grpc;

namespace Comptoir.Stock;

/// Serves the stock levels over gRPC.
public class StockService : Stock.Grpc.Stock.StockBase
{
    public override Task<LevelReply> GetLevel(LevelRequest request, ServerCallContext context) =>
        Task.FromResult(new LevelReply { Units = 3 });

    public override Task<LevelReply> Reserve(ReserveRequest request, ServerCallContext context) =>
        Task.FromResult(new LevelReply { Units = 3 - request.Units });
}
